/*
 * Holds the command pages in tab order. FindGroup walks every page's groups in that order and
 * returns the first group whose command has the number, so FindCommand gives nullptr for an
 * unknown number.
 */
#include "pages/layout.h"

namespace pages {

namespace {
constexpr const Page *kPages[] = {&kTabSheet1, &kTabSheet3, &kTabSheet4, &kTabSheet7, &kTabSheet9};
}

std::span<const Page *const> CommandPages() { return kPages; }

const Group *FindGroup(int number)
{
    for (const Page *page : kPages)
        for (const Group &group : page->groups)
            if (group.command && group.command->number == number)
                return &group;
    return nullptr;
}

const hart::Command *FindCommand(int number)
{
    const Group *group = FindGroup(number);
    return group ? group->command : nullptr;
}

} // namespace pages
