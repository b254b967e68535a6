// What the exchange reads from and writes to the window, so that the protocol code holds no widget.
#pragma once

#include <string>
#include <string_view>

namespace hart {

enum class HeaderBox { Checksum, Count }; // Edit1, Edit2

// The window as the command engine sees it; controls and grids are named by their objectName.
class View {
public:
    virtual ~View() = default;
    // Text of an edit box or the edit part of a combo box, UTF-8.
    virtual std::string Text(std::string_view control) const = 0;
    // Selected item of a combo box (-1 for none).
    virtual int ItemIndex(std::string_view control) const = 0;
    virtual void SetHeader(HeaderBox box, std::string_view text) = 0;
    // Empties every cell of a grid and its explanation, keeping its row and column counts.
    virtual void ClearGrid(std::string_view grid) = 0;
    virtual void SetCell(std::string_view grid, int column, int row, std::string_view text) = 0;
    // The explanation of what a cell shows, UTF-8; "" removes it.
    virtual void SetNote(std::string_view grid, int column, int row, std::string_view note) = 0;
};

} // namespace hart
