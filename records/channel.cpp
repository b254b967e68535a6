#include "records/channel.h"

#include "hart/catalogue/explain.h"
#include "hart/catalogue/reply_fields.h"
#include "hart/engine/built_command.h"
#include "hart/engine/runner.h"
#include "hart/links/reply_wait.h"
#include "pages/defaults.h"
#include "pages/layout.h"

namespace records {

bool Answer::Warning() const
{
    return hart::ResponseCode(0, code).severity != hart::Severity::Error && !(code & 0x80);
}

namespace {

// The command runner with its buffer and a view no window shows.
class RunnerChannel final : public Channel {
public:
    RunnerChannel(hart::Link &link, const hart::Target &target, bool adopt, std::chrono::milliseconds wait,
                  bool untilReply, hart::TraceSink *trace)
        : m_untilReply(link), m_waitForReply(untilReply),
          m_runner(untilReply ? static_cast<hart::Link &>(m_untilReply) : link, m_buffer, m_view, wait)
    {
        m_runner.setTarget(target);
        m_runner.setAdoptIdentity(adopt);
        m_runner.setTrace(trace);
    }

    std::optional<Answer> Ask(int number, std::span<const hart::Byte> data, int tries) override
    {
        for (int attempt = 0; attempt < std::max(tries, 1); ++attempt)
            if (auto answer = Once(number, data))
                return answer;
        return std::nullopt;
    }

private:
    std::optional<Answer> Once(int number, std::span<const hart::Byte> data)
    {
        // Command 0 goes as the window sends it, in a short frame to the poll address, and
        // teaches the runner the long address the others are sent to.
        std::optional<hart::BuiltCommand> built;
        if (number != 0)
            built.emplace(number, data);
        m_view.ForgetWrites();
        // --until-reply: an exchange ends once a whole reply is in, else after the longest time a
        // device may take (on a line; over a gateway the plan's wait bounds it).
        const hart::Command &command = built ? built->command() : *pages::FindGroup(0)->command;
        if (m_waitForReply && m_untilReply.FollowsLineTiming())
            m_runner.setWait(hart::LongestAnswer(command.frameLength(), 20 + hart::kMaxReceive));
        m_runner.Run(command);
        const hart::Exchange &exchange = m_runner.lastExchange();
        if (!exchange.delimiter || exchange.reply.state != hart::ReplyState::Complete)
            return std::nullopt;
        const std::size_t end = hart::kReceiveStart + std::size_t(exchange.count);
        const auto reply = std::span<const hart::Byte>(m_buffer.bytes).subspan(*exchange.delimiter, end - *exchange.delimiter);
        const std::size_t codeAt = reply[0] & 0x80 ? 8 : 4;
        const auto bytes = hart::catalogue::ReplyData(reply);
        if (!bytes || reply.size() <= codeAt + 1)
            return std::nullopt;
        Answer answer{reply[codeAt], reply[codeAt + 1], *bytes};
        // Above 255 the reply carries the 16-bit number in front of the data.
        if (number > 0xFF && answer.data.size() >= 2)
            answer.data.erase(answer.data.begin(), answer.data.begin() + 2);
        return answer;
    }

    hart::ReplyWaitLink m_untilReply;
    bool m_waitForReply;
    hart::HartBuffer m_buffer;
    pages::DefaultsView m_view;
    hart::CommandRunner m_runner;
};

} // namespace

std::unique_ptr<Channel> MakeRunnerChannel(hart::Link &link, const hart::Target &target, bool adopt,
                                           std::chrono::milliseconds wait, bool untilReply, hart::TraceSink *trace)
{
    return std::make_unique<RunnerChannel>(link, target, adopt, wait, untilReply, trace);
}

std::unique_ptr<Channel> MakeLinkChannel(hart::Link &link, const hart::Target &target, std::chrono::milliseconds wait,
                                         hart::TraceSink *trace)
{
    return std::make_unique<RunnerChannel>(link, target, true, wait, true, trace);
}

} // namespace records
