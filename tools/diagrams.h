// The bit-layout pictures of the calculator page, drawn when shown (nothing at start-up).
#pragma once

#include "tools/widgets.h"

#include <QWidget>

namespace tools {

enum class DiagramKind {
    LongAddress,  // the five long-frame address bytes, byte 0 expanded to its bits (English)
    Delimiter,    // the delimiter byte's bit fields
    ShortAddress, // the short-frame address byte's bit fields, with a title under it
};

// A fixed-size picture of `kind` at `box` on `parent`, named `name`.
QWidget *MakeDiagram(QWidget *parent, const char *name, DiagramKind kind, Box box);

} // namespace tools
