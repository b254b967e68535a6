// Small builders shared by both tool pages: placed, named controls and text helpers.
#pragma once

#include "app/guard.h"
#include "hart/protocol/encoding.h"
#include "hart/protocol/format.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QString>

#include <array>
#include <cstddef>
#include <initializer_list>
#include <string>

namespace tools {

// A control's place and size on its parent.
struct Box {
    int x, y, w, h;
};

// Result boxes of the calculators: read-only, money green.
enum class EditKind { Input, Result };

QGroupBox *MakeGroup(QWidget *parent, const char *name, const QString &caption, Box box);
QLabel *MakeLabel(QWidget *parent, const char *name, const QString &text, int x, int y);
QLineEdit *MakeEdit(QWidget *parent, const char *name, const QString &text, Box box,
                    EditKind kind = EditKind::Input);
QPushButton *MakeButton(QWidget *parent, const char *name, const QString &caption, Box box);

// A radio group: a group box holding `items` as radio buttons in `columns` columns; the button
// group's ids are the item indices. The buttons are named <name>_0, <name>_1, ...
QButtonGroup *MakeRadioGroup(QWidget *parent, const char *name, const QString &caption, Box box,
                             std::initializer_list<const char *> items, int columns, int selected);

// Gives a group of the calculator page its silver, flat look.
void MakeSilver(QGroupBox *group);

// The text of an edit box as UTF-8.
inline std::string Text(const QLineEdit *box) { return box->text().toStdString(); }

template <std::size_t N>
std::array<std::string, N> Texts(const std::array<QLineEdit *, N> &boxes)
{
    std::array<std::string, N> texts;
    for (std::size_t i = 0; i < N; ++i)
        texts[i] = Text(boxes[i]);
    return texts;
}

inline QString HexText(hart::Byte byte) { return QString::fromStdString(hart::Hex2(byte)); }

// Shows each byte in its box as two upper-case hexadecimal digits.
template <std::size_t N>
void ShowBytes(const std::array<QLineEdit *, N> &boxes, const std::array<hart::Byte, N> &bytes)
{
    for (std::size_t i = 0; i < N; ++i)
        boxes[i]->setText(HexText(bytes[i]));
}

// An edit box of a row: its name, left edge, width and default text.
struct EditSpec {
    const char *name;
    int left;
    int width;
    const char *text = "";
};

// Edit boxes at `top` with height `height`, in the order of `boxes`.
template <std::size_t N>
std::array<QLineEdit *, N> MakeEdits(QWidget *parent, const std::array<EditSpec, N> &boxes, int top,
                                     int height, EditKind kind = EditKind::Input)
{
    std::array<QLineEdit *, N> edits{};
    for (std::size_t i = 0; i < N; ++i)
        edits[i] = MakeEdit(parent, boxes[i].name, QString::fromUtf8(boxes[i].text),
                            {boxes[i].left, top, boxes[i].width, height}, kind);
    return edits;
}

// Runs `handler` on each click of `button`, inside the shared error guard.
template <typename Handler>
void OnClick(QPushButton *button, Handler handler)
{
    QObject::connect(button, &QPushButton::clicked, button, [button, handler] {
        app::Guarded(button->window(), handler);
    });
}

} // namespace tools
