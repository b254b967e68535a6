/*
 * Serves the view's text and item-index queries from the static control tables of the command
 * pages, so a request can be composed without widgets. Each query finds the first control of that
 * name across all pages, groups and controls, in table order, and reports that control's initial
 * state.
 */
#include "bench/default_view.h"

#include "pages/layout.h"

namespace bench {

namespace {

const pages::Control *FindControl(std::string_view name)
{
    for (const pages::Page *page : pages::CommandPages())
        for (const pages::Group &group : page->groups)
            for (const pages::Control &control : group.controls)
                if (control.name == name)
                    return &control;
    return nullptr;
}

} // namespace

std::string DefaultView::Text(std::string_view name) const
{
    const pages::Control *control = FindControl(name);
    if (!control)
        return {};
    // Both combo kinds answer with the text of their selected item. A negative or out-of-range
    // selection yields an empty string.
    const bool combo = control->kind == pages::Kind::ComboList
                    || control->kind == pages::Kind::ComboEdit;
    // An editable combo box shows its own text when it has one, else its selected item.
    if (combo && !(control->kind == pages::Kind::ComboEdit && !control->text.empty())) {
        if (control->selected >= 0 && std::size_t(control->selected) < control->items.size())
            return std::string(control->items[std::size_t(control->selected)]);
        return {};
    }
    return std::string(control->text);
}

int DefaultView::ItemIndex(std::string_view name) const
{
    const pages::Control *control = FindControl(name);
    // The result is -1 for an unknown name and for a control without items, such as a plain edit
    // box.
    return control && !control->items.empty() ? control->selected : -1;
}

} // namespace bench
