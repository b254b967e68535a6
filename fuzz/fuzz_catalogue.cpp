// Fuzz target: the command catalogue's reply decoder and request encoder, and the reader of
// user description files, with the descriptions it takes run through both.
//
// Input: [mode] ...
//   mode % 3 == 0: [command] [revision] [reply data bytes ...]    decode a built-in description
//   mode % 3 == 1: [command] [field] [text ...]                   encode one request field
//   mode % 3 == 2: [revision] [reply data length] [reply data] [description file text ...]
#include "display_checks.h"
#include "support.h"

#include "hart/catalogue/catalogue.h"
#include "hart/catalogue/description_file.h"
#include "hart/engine/polling.h"
#include "hart/protocol/encoding.h"
#include "hart/protocol/entry.h"
#include "hart/protocol/frame.h"

#include <algorithm>
#include <bit>
#include <charconv>

namespace {

namespace cat = hart::catalogue;
using hart::Byte;

// The decoded fields cover the data exactly, in order; names and texts are sound.
void CheckDecoded(const cat::Command &command, std::span<const Byte> data, int revision)
{
    const auto fields = cat::DecodeReply(command, data, revision);
    fuzz::Bytes joined;
    for (const cat::Decoded &f : fields) {
        FUZZ_CHECK(!f.name.empty());
        FUZZ_CHECK_MSG(!f.raw.empty(), f.name);
        joined.insert(joined.end(), f.raw.begin(), f.raw.end());
        FUZZ_CHECK_MSG(fuzz::IsUtf8(f.value) && fuzz::IsUtf8(f.meaning) && fuzz::IsUtf8(f.unit), f.name);
        if (f.number) {
            // A number reads back as one: JSON writes it bare.
            double value = 0;
            const auto [end, error] = std::from_chars(f.value.data(), f.value.data() + f.value.size(), value);
            FUZZ_CHECK_MSG(error == std::errc() && end == f.value.data() + f.value.size(), f.name + "=" + f.value);
        }
    }
    FUZZ_CHECK_MSG(std::equal(joined.begin(), joined.end(), data.begin(), data.end()),
                   "command " + std::to_string(command.number) + ": fields " + fuzz::HexText(joined) + " of data "
                       + fuzz::HexText(data));
    // The trend's reading of a device variable's slot (commands 9 and 33): a value found is the
    // float of the slot's four value bytes, in the slot whose code byte names the variable.
    for (const int code : {244, 245, 246, data.empty() ? 0 : int(data[0])}) {
        const auto slot = hart::FindSlot(fields, code);
        if (!slot)
            continue;
        FUZZ_CHECK(command.number == 9 || command.number == 33);
        FUZZ_CHECK(slot->unit.has_value());
        bool matched = false;
        for (std::size_t i = 0; i + 1 < fields.size() && !matched; ++i)
            if (fields[i].name.ends_with("_code") && fields[i].raw == std::vector<Byte>{Byte(code)}) {
                const auto value = std::find_if(fields.begin() + std::ptrdiff_t(i), fields.end(),
                                                [](const cat::Decoded &f) { return f.name.ends_with("_value"); });
                matched = value != fields.end() && value->raw.size() == 4
                          && std::bit_cast<std::uint64_t>(double(hart::BytesToFloat(std::span<const Byte, 4>(value->raw.data(), 4))))
                                 == std::bit_cast<std::uint64_t>(slot->value);
            }
        FUZZ_CHECK_MSG(matched, "command " + std::to_string(command.number) + " slot of " + std::to_string(code));
    }
}

// An encoded field has the field's size; a refusal names the field and says why.
void CheckEncoded(const cat::Field &field, std::string_view text)
{
    try {
        const auto bytes = cat::EncodeField(field, text);
        FUZZ_CHECK_MSG(int(bytes.size()) == field.size, std::string(field.name));
        // What a field accepts it decodes to a value of the same kind.
        const cat::Command single{1, "x", "x", {}, {&field, 1}};
        const auto back = cat::DecodeReply(single, bytes, field.since);
        FUZZ_CHECK(back.size() == 1 && back[0].name == field.name);
    } catch (const cat::FieldError &error) {
        FUZZ_CHECK(error.field() == field.name);
        FUZZ_CHECK(std::string_view(error.what()).size() > 0);
    }
}

void CheckRequests(const cat::Command &command, int revision)
{
    try {
        const auto data = cat::EncodeRequest(command, {}, revision);
        FUZZ_CHECK(data.size() <= hart::kMaxRequestData);
    } catch (const cat::FieldError &) {
        // A field without default must be given.
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    fuzz::Input in(data, size);
    const auto commands = cat::Commands();
    const Byte mode = in.Byte();
    switch (mode % 3) {
    case 0: {
        const cat::Command &command = commands[in.Byte() % commands.size()];
        const int revision = cat::kOldestRevision + in.Byte() % 3;
        CheckDecoded(command, in.Rest(), revision);
        CheckRequests(command, revision);
        break;
    }
    case 1: {
        const cat::Command &command = commands[in.Byte() % commands.size()];
        const Byte pick = in.Byte();
        const auto rest = in.Rest();
        const std::string text(rest.begin(), rest.end());
        if (!command.request.empty())
            CheckEncoded(command.request[pick % command.request.size()], text);
        break;
    }
    default: {
        const int revision = cat::kOldestRevision + in.Byte() % 3;
        const auto reply = in.Take(in.Byte());
        const auto rest = in.Rest();
        cat::UserCatalogue user;
        const auto problem = cat::ReadDescriptions(std::string_view(reinterpret_cast<const char *>(rest.data()), rest.size()),
                                                   "fuzz.json", user);
        if (problem) {
            FUZZ_CHECK(user.empty());
            FUZZ_CHECK(problem->rfind("fuzz.json: ", 0) == 0);
            break;
        }
        for (const auto &entry : user.Entries()) {
            FUZZ_CHECK(user.Find(entry.command.number, entry.device) != nullptr);
            CheckDecoded(entry.command, reply, revision);
            CheckRequests(entry.command, revision);
            for (const cat::Field &field : entry.command.request)
                if (!field.fallback.empty())
                    CheckEncoded(field, field.fallback);
        }
        break;
    }
    }
    return 0;
}
