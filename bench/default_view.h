// The window as a fresh start shows it, for composing requests without widgets: every input
// holds its initial text and selection from the page tables; header and grid writes are dropped.
#pragma once

#include "hart/view.h"

namespace bench {

class DefaultView final : public hart::View {
public:
    std::string Text(std::string_view control) const override;
    int ItemIndex(std::string_view control) const override;
    void SetHeader(hart::HeaderBox, std::string_view) override {}
    void ClearGrid(std::string_view) override {}
    void SetCell(std::string_view, int, int, std::string_view) override {}
    void SetNote(std::string_view, int, int, std::string_view) override {}
};

} // namespace bench
