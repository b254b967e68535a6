// Names for assistive technology: every input box is announced by its caption.
#pragma once

class QWidget;

namespace app {

// Gives every edit box and combo box under `root` that has no accessible name yet the text of
// its caption: the label made its buddy, else the label just left of it on its row or just
// above it, else the title of the group box that holds it. Names only; nothing visible changes.
void NameInputs(QWidget *root);

} // namespace app
