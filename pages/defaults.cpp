/*
 * Implements DefaultsView. Reading an input first resolves its name through the page tables, then
 * returns the override that SetText or SetItemIndex stored, or else the table's start-up text or
 * selection. Writes from an exchange update per-grid maps of (column, row) cells and notes, where
 * an empty text erases the entry. Each write is also appended to a log: ForgetWrites clears the
 * logs, and ResetInputs drops only the overrides.
 */
#include "pages/defaults.h"

#include <stdexcept>

namespace pages {

namespace {

bool IsCombo(const Control &control)
{
    return control.kind == Kind::ComboList || control.kind == Kind::ComboEdit;
}

// An out-of-range index, including -1 for no selection, gives an empty text rather than throwing.
std::string ItemText(const Control &control, int index)
{
    if (index < 0 || std::size_t(index) >= control.items.size())
        return {};
    return std::string(control.items[std::size_t(index)]);
}

int ItemOf(const Control &control, std::string_view text)
{
    for (std::size_t i = 0; i < control.items.size(); ++i)
        if (control.items[i] == text)
            return int(i);
    return -1;
}

// Turns a name that is not an input box into std::invalid_argument, so the readers below never
// fall back to an empty text.
const Control &Input(std::string_view name)
{
    if (const Control *control = DefaultsView::FindInput(name))
        return *control;
    throw std::invalid_argument("no input box named " + std::string(name));
}

} // namespace

// The first control with this name, in tab order, decides the result: if it is a label or arrows,
// the result is nullptr, even when a later page has an input of that name.
const Control *DefaultsView::FindInput(std::string_view name)
{
    for (const Page *page : CommandPages())
        for (const Group &group : page->groups)
            for (const Control &control : group.controls)
                if (control.name == name)
                    return IsInput(control) ? &control : nullptr;
    return nullptr;
}

void DefaultsView::SetText(std::string_view name, std::string_view text)
{
    const Control &control = Input(name);
    // Edit boxes and editable combo boxes keep their current index, so typing 12.0 into ComboBox7
    // leaves item 0 selected.
    int index = ItemIndex(name);
    if (control.kind == Kind::ComboList) {
        index = ItemOf(control, text);
        if (index < 0)
            throw std::invalid_argument("the list " + std::string(name) + " has no item "
                                        + std::string(text));
    }
    // Typing into an editable combo box changes its text, not its selected item.
    m_overrides.insert_or_assign(std::string(name), Override{std::string(text), index});
}

void DefaultsView::SetItemIndex(std::string_view name, int index)
{
    const Control &control = Input(name);
    if (!IsCombo(control))
        throw std::invalid_argument(std::string(name) + " has no items");
    // -1 is accepted and stores an empty text; SetItemIndex on ComboBox7 with 4 stores the text
    // 12.0 and index 4.
    if (index < -1 || index >= int(control.items.size()))
        throw std::invalid_argument("no item " + std::to_string(index) + " in " + std::string(name));
    m_overrides.insert_or_assign(std::string(name), Override{ItemText(control, index), index});
}

// Drops only the overrides; grids, header boxes and the write logs stay.
void DefaultsView::ResetInputs()
{
    m_overrides.clear();
}

const DefaultsView::Override *DefaultsView::find(std::string_view name) const
{
    const auto it = m_overrides.find(name);
    return it == m_overrides.end() ? nullptr : &it->second;
}

std::string DefaultsView::Text(std::string_view name) const
{
    const Control &control = Input(name);
    if (const Override *o = find(name))
        return o->text;
    // A drop-down list shows its selected item; an editable combo box shows the text it was
    // given, or its selected item when it was given none.
    if (control.kind == Kind::ComboList || (control.kind == Kind::ComboEdit && control.text.empty()))
        return ItemText(control, control.selected);
    return std::string(control.text);
}

int DefaultsView::ItemIndex(std::string_view name) const
{
    const Control &control = Input(name);
    if (const Override *o = find(name))
        return o->index;
    // Plain edit boxes, and combo boxes without items, report -1.
    return IsCombo(control) && !control.items.empty() ? control.selected : -1;
}

// A Checksum text goes to one stored string and the text of every other box to the second; Header
// reads back with the same split.
void DefaultsView::SetHeader(hart::HeaderBox box, std::string_view text)
{
    (box == hart::HeaderBox::Checksum ? m_edit1 : m_edit2) = std::string(text);
    m_headerWrites.emplace_back(box, std::string(text));
}

// Also empties the grid's notes. operator[] creates the entry, and the clear is logged even for a
// grid that was never written.
void DefaultsView::ClearGrid(std::string_view grid)
{
    m_grids[std::string(grid)].clear();
    m_notes[std::string(grid)].clear();
    m_clears.emplace_back(grid);
}

void DefaultsView::SetNote(std::string_view grid, int column, int row, std::string_view note)
{
    Cells &notes = m_notes[std::string(grid)];
    // An empty note erases the entry, so Note later returns an empty string for it.
    if (note.empty())
        notes.erase({column, row});
    else
        notes[{column, row}] = std::string(note);
    m_noteWrites.push_back({std::string(grid), column, row, std::string(note)});
}

void DefaultsView::SetCell(std::string_view grid, int column, int row, std::string_view text)
{
    Cells &cells = m_grids[std::string(grid)];
    // Erasing on empty text keeps Grid limited to the non-empty cells.
    if (text.empty())
        cells.erase({column, row});
    else
        cells[{column, row}] = std::string(text);
    m_cellWrites.push_back({std::string(grid), column, row, std::string(text)});
}

const std::string &DefaultsView::Header(hart::HeaderBox box) const
{
    return box == hart::HeaderBox::Checksum ? m_edit1 : m_edit2;
}

namespace {
// A missing grid or cell gives an empty string; find is used so that reads never create entries.
std::string Lookup(const std::map<std::string, DefaultsView::Cells, std::less<>> &grids,
                   std::string_view grid, int column, int row)
{
    const auto g = grids.find(grid);
    if (g == grids.end())
        return {};
    const auto c = g->second.find({column, row});
    return c == g->second.end() ? std::string() : c->second;
}
} // namespace

std::string DefaultsView::Cell(std::string_view grid, int column, int row) const
{
    return Lookup(m_grids, grid, column, row);
}

std::string DefaultsView::Note(std::string_view grid, int column, int row) const
{
    return Lookup(m_notes, grid, column, row);
}

// Returns a copy, which is empty for an unknown grid.
DefaultsView::Cells DefaultsView::Grid(std::string_view grid) const
{
    const auto g = m_grids.find(grid);
    return g == m_grids.end() ? Cells() : g->second;
}

// Clears the four logs only; current cells, notes, header texts and inputs stay.
void DefaultsView::ForgetWrites()
{
    m_headerWrites.clear();
    m_clears.clear();
    m_cellWrites.clear();
    m_noteWrites.clear();
}

} // namespace pages
