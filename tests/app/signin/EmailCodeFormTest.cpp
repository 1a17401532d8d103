// The e-mail code form: input filtering, the step texts and buttons, and the three outcomes of
// asking for a code.
#include "app/signin/EmailCodeForm.h"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>

#include "platform/async/VirtualClock.h"

namespace wren {
namespace emailCodeFormTest {
namespace {

namespace asio = boost::asio;

// Runs EmailCodeForm against a scripted host and checks what the form keeps, shows and sends. The
// same submit() asks for a code on the address step and checks the typed one on the code step, so
// a test that needs the second call must first get through the first. The fake returns whatever
// startAnswer and verifyAnswer hold at the time of the call and logs its arguments; a test
// therefore sets the answers, runs submit() to its end on the virtual clock, then reads the form
// and the log.
class FakeEmailHost final : public EmailSignInHost {
 public:
  bool busy() const override { return false; }
  bool isSignedIn() const override { return signedIn; }
  asio::awaitable<EmailStart> startEmail(std::string address) override {
    started.push_back(address);
    co_return startAnswer;
  }
  asio::awaitable<std::optional<std::string>> verifyEmail(std::string address, std::string code) override {
    verified.emplace_back(address, code);
    // An empty verifyAnswer means the code was accepted, and only then does signedIn take the
    // value of signsIn. It is set before the coroutine returns, so the form sees the new state if
    // it asks isSignedIn() after the await.
    if (!verifyAnswer) signedIn = signsIn;
    co_return verifyAnswer;
  }
  EmailStart startAnswer;
  std::optional<std::string> verifyAnswer;
  bool signsIn = true;
  bool signedIn = false;
  std::vector<std::string> started;
  std::vector<std::pair<std::string, std::string>> verified;
};

// Other characters are dropped, and at most six digits stay, so "1234567" keeps "123456". The
// mathematical digits are runs of ten starting at U+1D7CE with no gap between them, so a digit's
// value is its offset modulo ten: offsets 0, 11, 20 and 49 give "0109". A combining mark is
// dropped without taking its digit along.
TEST(EmailCodeForm, TheCodeKeepsDecimalDigitsOfAnyScriptFoldedToAscii) {
  struct Case {
    const char* typed;
    const char* kept;
  } cases[] = {
      {"123456", "123456"},
      {"12-34 56", "123456"},
      {"1234567", "123456"},
      {"abc1x2", "12"},
      {"\u0661\u0662\u0663\u0664\u0665\u0666", "123456"},          // Arabic-Indic
      {"\u0969\u096F\u0966", "390"},                                 // Devanagari
      {"\U0001D7CE\U0001D7D9\U0001D7E2\U0001D7FF", "0109"},          // mathematical digits, runs that touch
      {"\uFF17\uFF18", "78"},                                        // full width
      {"\u00BD\u2460\u2167", ""},                                    // numbers that are not decimal digits
      {"1\u03012\u0301", "12"},                                      // a digit with a combining mark
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    EmailCodeForm form;
    form.setCode(c.typed);
    EXPECT_EQ(form.code(), c.kept);
  }
}

// The limit is 254 clusters, whatever their size in bytes. 254 family emoji take 4572 bytes and
// are kept whole, while 260 accented letters of 3 bytes each are cut to 254, which is 762 bytes. A
// limit on bytes or code points would fail these rows, or split a cluster.
TEST(EmailCodeForm, TheAddressLimitCountsGraphemeClusters) {
  const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467";  // one cluster, 18 bytes
  struct Case {
    std::string typed;
    std::string kept;
  } cases[] = {
      {std::string(254, 'a'), std::string(254, 'a')},
      {std::string(255, 'a'), std::string(254, 'a')},
      {std::string(300, 'a'), std::string(254, 'a')},
      {[&] { std::string s; for (int i = 0; i < 254; ++i) s += family; return s; }(),
       [&] { std::string s; for (int i = 0; i < 254; ++i) s += family; return s; }()},
      {[&] { std::string s; for (int i = 0; i < 260; ++i) s += "e\u0301"; return s; }(),
       [&] { std::string s; for (int i = 0; i < 254; ++i) s += "e\u0301"; return s; }()},
  };
  for (const auto& c : cases) {
    EmailCodeForm form;
    form.setEmail(c.typed);
    // The message gives the typed size in bytes, as the strings themselves are too long to tell
    // apart in a failure report.
    EXPECT_EQ(form.email(), c.kept) << c.typed.size();
  }
}

// One form is carried through both steps, so the order of the blocks matters: each relies on the
// step, code and error that the block before it left behind.
TEST(EmailCodeForm, StepsTitlesAndButtons) {
  EmailCodeForm form;
  struct Row {
    bool busy;
    const char* title;
    bool enabled;
  };
  form.setEmail("no-at-sign");
  EXPECT_FALSE(form.canSubmit(false));
  form.setEmail("a@b.test");
  for (auto r : {Row{false, "Send code", true}, Row{true, "Sending\u2026", false}}) {
    EXPECT_EQ(form.buttonTitle(r.busy), r.title);
    EXPECT_EQ(form.canSubmit(r.busy), r.enabled);
  }
  EXPECT_EQ(form.title(), "Enter your email");
  EXPECT_FALSE(form.sentLine());
  EXPECT_EQ(form.initialFocus(), EmailCodeForm::Field::email);

  asio::io_context ctx;
  VirtualClock clock{ctx};
  FakeEmailHost host;
  // The form trims spaces and tabs and lowers the case before it calls the host, and the text of
  // the sent line uses that cleaned address too.
  form.setEmail("  \tMe@Example.COM \t");
  EXPECT_EQ(clock.run(form.submit(host)), EmailCodeForm::After::stay);
  EXPECT_EQ(host.started, std::vector<std::string>{"me@example.com"});
  EXPECT_EQ(form.title(), "Check your email");
  EXPECT_EQ(form.sentLine(), "We sent a six-digit code to me@example.com.");
  EXPECT_EQ(form.code(), "");
  EXPECT_EQ(form.focus(), EmailCodeForm::Field::code);
  // Both rows expect a disabled button, for different reasons: in the first the code is still
  // empty, in the second the form is busy.
  for (auto r : {Row{false, "Continue", false}, Row{true, "Checking\u2026", false}}) {
    EXPECT_EQ(form.buttonTitle(r.busy), r.title);
    EXPECT_EQ(form.canSubmit(r.busy), r.enabled);
  }
  form.setCode("12345");
  EXPECT_FALSE(form.canSubmit(false));
  form.setCode("123456");
  EXPECT_TRUE(form.canSubmit(false));

  // A rejected code shows the model's text until the next submit.
  host.verifyAnswer = "That code is wrong.";
  EXPECT_EQ(clock.run(form.submit(host)), EmailCodeForm::After::stay);
  EXPECT_EQ(form.error(), "That code is wrong.");
  form.setCode("654321");
  EXPECT_EQ(form.error(), "That code is wrong.");
  host.verifyAnswer.reset();
  EXPECT_EQ(clock.run(form.submit(host)), EmailCodeForm::After::close);
  EXPECT_FALSE(form.error());
  EXPECT_EQ(host.verified.back(), (std::pair<std::string, std::string>{"me@example.com", "654321"}));
}

// Only the sent outcome moves the form to the code step. A failed start shows its message, while a
// gated one leaves the form as it was, with no error.
TEST(EmailCodeForm, AskingForACodeHasThreeOutcomes) {
  struct Case {
    EmailStart answer;
    bool codeStep;
    std::optional<std::string> error;
  } cases[] = {
      {{EmailStart::Outcome::sent, ""}, true, std::nullopt},
      {{EmailStart::Outcome::failed, "Too many codes."}, false, "Too many codes."},
      // The service gated the request: no code was sent, so the address step stays.
      {{EmailStart::Outcome::gated, ""}, false, std::nullopt},
  };
  for (const auto& c : cases) {
    asio::io_context ctx;
    VirtualClock clock{ctx};
    FakeEmailHost host;
    host.startAnswer = c.answer;
    EmailCodeForm form;
    form.setEmail("a@b.test");
    clock.run(form.submit(host));
    EXPECT_EQ(form.codeStep(), c.codeStep);
    EXPECT_EQ(form.error(), c.error);
  }
}

// Here verifyEmail reports no error, yet isSignedIn() stays false. The form must close on the
// signed-in state and not on the missing error, or it would vanish although nobody was signed in.
TEST(EmailCodeForm, ASignInTurnedIntoANoticeKeepsTheCodeStepOpen) {
  asio::io_context ctx;
  VirtualClock clock{ctx};
  FakeEmailHost host;
  host.signsIn = false;
  EmailCodeForm form;
  form.setEmail("a@b.test");
  clock.run(form.submit(host));
  form.setCode("123456");
  EXPECT_EQ(clock.run(form.submit(host)), EmailCodeForm::After::stay);
  EXPECT_TRUE(form.codeStep());
  EXPECT_FALSE(form.error());
}

}  // namespace
}  // namespace emailCodeFormTest
}  // namespace wren
