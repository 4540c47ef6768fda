// The controller's reply handlers, fed mutated answers of the platform's
// routes: a real controller and its services sign in, refresh, list and buy
// as a player would (sign-in, catalogue, workshop, DLC store, wallet, creator
// publish, Lumvex cloud, quiz, recruitment, scenarios, creator access), and
// each request is answered from the input (see replyscenarios.h for its
// form). Whatever the answers hold, nothing may crash, hang, leak or trip a
// sanitizer, and the session's end leaves nothing on its way.
#include "fuzztarget.h"
#include "replyscenarios.h"

namespace {

void fuzzReplyHandlers(const QByteArray &input)
{
    static const bool prepared = [] {
        // Nothing reaches a real server: a stray request meets a closed port.
        if (!qEnvironmentVariableIsSet("TARSENN_PLATFORM_ORIGIN"))
            qputenv("TARSENN_PLATFORM_ORIGIN", "https://127.0.0.1:9");
        return true;
    }();
    (void)prepared;

    ReplyScenarios::Input parsed = ReplyScenarios::parseInput(input);
    const QStringList names = ReplyScenarios::names();
    if (!names.contains(parsed.scenario)) {
        // Any first line still picks a scenario, so mutations of it explore.
        const QByteArray digest = parsed.scenario.toUtf8();
        parsed.scenario = names.at(int(qHash(digest) % quint32(names.size())));
    }
    ReplyScenarios::AnswerBook book(parsed.answers);
    FUZZ_CHECK(ReplyScenarios::run(parsed.scenario, book));
    FUZZ_CHECK(ReplyScenarios::CannedReply::pending() == 0);
}

} // namespace

TARSENN_FUZZ_TARGET("replyhandlers", fuzzReplyHandlers)
