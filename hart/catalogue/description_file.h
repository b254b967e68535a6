// User description files: JSON that adds or overrides device-specific command descriptions for
// one manufacturer and device type (the format is in README.md, "Command description files").
#pragma once

#include "hart/catalogue/catalogue.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hart::catalogue {

// Reads one file's text (`source` names it in messages). All or nothing: on the first problem
// nothing of the file is added and the message says where ("commands[1].reply[0]: ...").
std::optional<std::string> ReadDescriptions(std::string_view json, const std::string &source, UserCatalogue &into);

// Reads the file at `path`; a file that cannot be read is a problem too.
std::optional<std::string> ReadDescriptionFile(const std::string &path, UserCatalogue &into);

// The folder of the user's own descriptions: <config location>/hart-tool/commands.
std::string UserDescriptionFolder();

// Reads every *.json file of the user's folder in name order (a later file overrides an
// earlier one); returns the problems, one per file that was not taken.
std::vector<std::string> ReadUserDescriptions(UserCatalogue &into);

} // namespace hart::catalogue
