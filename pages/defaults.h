// The window's inputs as a fresh start shows them, taken from the page tables, as a hart::View.
#pragma once

#include "hart/engine/view.h"
#include "pages/layout.h"

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pages {

// Every input box of the command pages holds its start-up text and selection; texts can be laid
// over by control name, as a user would type them. What an exchange writes (header boxes, grid
// cells, emptied grids) is kept both as the current state and in the order it was written.
// A name that no page table has is an error, never an empty text.
class DefaultsView final : public hart::View {
public:
    struct CellWrite {
        std::string grid;
        int column;
        int row;
        std::string text;
        friend bool operator==(const CellWrite &, const CellWrite &) = default;
    };
    using Cells = std::map<std::pair<int, int>, std::string>; // (column, row) -> text

    DefaultsView() = default;

    // The input control named `name` on any command page, or nullptr.
    static const Control *FindInput(std::string_view name);

    // Types `text` into an edit box or an editable combo box, or picks the item of that text
    // from a drop-down list. Throws std::invalid_argument for a name that is not an input box,
    // and for a list that has no such item.
    void SetText(std::string_view control, std::string_view text);
    // Selects item `index` of a combo box (-1: none); its text follows the item.
    void SetItemIndex(std::string_view control, int index);
    // Back to the start-up inputs.
    void ResetInputs();

    // hart::View. Text() and ItemIndex() throw std::invalid_argument for an unknown name.
    std::string Text(std::string_view control) const override;
    int ItemIndex(std::string_view control) const override;
    void SetHeader(hart::HeaderBox box, std::string_view text) override;
    void ClearGrid(std::string_view grid) override;
    void SetCell(std::string_view grid, int column, int row, std::string_view text) override;
    void SetNote(std::string_view grid, int column, int row, std::string_view note) override;

    // What the header box shows ("" until written).
    const std::string &Header(hart::HeaderBox box) const;
    // A cell's text, "" when never written or emptied since.
    std::string Cell(std::string_view grid, int column, int row) const;
    // The non-empty cells of a grid.
    Cells Grid(std::string_view grid) const;
    // A cell's explanation, "" when none.
    std::string Note(std::string_view grid, int column, int row) const;

    // Writes in the order they were made.
    const std::vector<std::pair<hart::HeaderBox, std::string>> &HeaderWrites() const { return m_headerWrites; }
    const std::vector<std::string> &Clears() const { return m_clears; }
    const std::vector<CellWrite> &CellWrites() const { return m_cellWrites; }
    const std::vector<CellWrite> &NoteWrites() const { return m_noteWrites; } // text: the note
    // Forgets every write, keeping the inputs.
    void ForgetWrites();

private:
    struct Override {
        std::string text;
        int index;
    };
    const Override *find(std::string_view control) const;

    std::map<std::string, Override, std::less<>> m_overrides;
    std::string m_edit1, m_edit2;
    std::map<std::string, Cells, std::less<>> m_grids;
    std::vector<std::pair<hart::HeaderBox, std::string>> m_headerWrites;
    std::vector<std::string> m_clears;
    std::vector<CellWrite> m_cellWrites;
    std::map<std::string, Cells, std::less<>> m_notes;
    std::vector<CellWrite> m_noteWrites;
};

} // namespace pages
