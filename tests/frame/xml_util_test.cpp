#include "frame/xml_util.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>

#include <string>
#include <thread>

#include "support/captured_stderr.h"

using namespace varnorv;

namespace {

std::string g_seen;

void Collect(void* /*context*/, const char* format, ...) { g_seen += format; }

// A message the way libxml2's serialisers raise one: through the thread's generic handler.
void RaiseGenericMessage(const char* text) { xmlGenericError(xmlGenericErrorContext, "%s", text); }

TEST(QuietThreadMessages, KeepsTheThreadsMessagesOffStandardErrorAndGivesTheHandlersBack) {
    xmlInitParser();
    varnorv_test::CapturedStderr captured;
    {
        xml::QuietThreadMessages quiet;
        RaiseGenericMessage("I/O error : encoder error\n");
    }
    EXPECT_EQ(captured.Text(), "");

    g_seen.clear();
    xmlSetGenericErrorFunc(nullptr, Collect);
    {
        xml::QuietThreadMessages quiet;
        RaiseGenericMessage("inside\n");
    }
    RaiseGenericMessage("after\n");
    xmlSetGenericErrorFunc(nullptr, nullptr);
    EXPECT_EQ(g_seen, "%s") << "only the message after the guard reaches the caller's handler";
}

TEST(QuietThreadMessages, LeavesOtherThreadsHandlersAlone) {
    xmlInitParser();
    xml::QuietThreadMessages quiet;
    varnorv_test::CapturedStderr captured;
    std::thread other([] { RaiseGenericMessage("other thread\n"); });
    other.join();
    EXPECT_EQ(captured.Text(), "other thread\n") << "the guard is this thread's alone";
}

}  // namespace
