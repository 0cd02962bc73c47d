// The automation command `print`: the top dialog's text form on the output, as it stands; a
// dialog without one fails the script with a word on which dialog it was.

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "platform/clock.h"
#include "ui/dialog.h"
#include "ui/dialog_template.h"
#include "ui/headless_host.h"
#include "ui/script.h"

namespace kvx::ui {
namespace {

// A dialog whose text form is whatever the test sets.
class Printable : public Dialog {
  public:
    explicit Printable(std::string title)
        : Dialog({"printable", std::move(title), column({button("ok", "OK")})}) {}

    std::string textForm() const override { return text; }

    std::string text;
};

struct Outcome {
    int exitCode;
    std::string out;
};

Outcome run(Dialog& dialog, std::string_view text) {
    std::string error;
    auto script = Script::parse(text, "run.txt", error);
    EXPECT_TRUE(script) << error;
    ManualClock clock;
    std::ostringstream out;
    HeadlessHost host(clock, out);
    ScriptRunner runner(std::move(*script), host, out);
    host.setScript(&runner);
    host.showModeless(dialog);
    const int exitCode = host.run();
    host.setScript(nullptr);
    return {exitCode, out.str()};
}

TEST(ScriptPrint, WritesTheTopDialogsTextFormEndingInALineEnd) {
    struct Case {
        const char* name;
        std::string textForm;
        std::string out;
    };
    const Case cases[] = {
        {"ends in a line end", "Field 1   Field 2\n  5       318\n",
         "Field 1   Field 2\n  5       318\n"},
        {"gets one", "one line", "one line\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Printable dialog("Map");
        dialog.text = c.textForm;
        const Outcome result = run(dialog, "print\nprint  # twice\n");
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.out, c.out + c.out);
    }
}

TEST(ScriptPrint, FailsForADialogWithoutATextForm) {
    Printable dialog("Settings");
    const Outcome result = run(dialog, "expect dialog \"Settings\"\nprint\nclick \"OK\"\n");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out,
              "run.txt:2: expected a dialog with a text form to print, found dialog "
              "\"Settings\", which has none\n");
}

TEST(ScriptPrint, TakesNothingAfterIt) {
    std::string error;
    EXPECT_FALSE(Script::parse("print \"Map\"\n", "run.txt", error));
    EXPECT_EQ(error, "run.txt:1: unexpected '\"Map\"' after the command");
}

}  // namespace
}  // namespace kvx::ui
