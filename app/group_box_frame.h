// The Fusion style's group box frame picture, put in Qt's pixmap cache ready-made.
#pragma once

#include <QString>

class QStyle;

namespace app {

// Under the Fusion style, puts the picture the style draws group box frames with (decoded when
// the program was built) in the pixmap cache under the name the style looks it up by. The first
// group box painted then decodes no image: for a picture that names no format, Qt would first
// load every image format plugin (JPEG, GIF, ICO and their libraries) to ask whether it reads it.
// Under another style, or where Qt had no such picture, it does nothing. Returns whether it did.
bool PrimeGroupBoxFrame(const QStyle &style);

// The name the Fusion style finds that picture under in the pixmap cache: the one QPixmap::load
// gives a file (its path, time, size and the pixmap type, in Qt 6). If Qt ever names it
// otherwise, the style decodes the picture itself, as it would without this.
QString GroupBoxFrameCacheKey();

} // namespace app
