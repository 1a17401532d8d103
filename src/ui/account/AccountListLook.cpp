/*
 * Turns the account model's state into the texts and rows of the list-shaped account tab. The
 * identity getters each go through `current`, which reads the model anew and lets `identity`
 * choose the name and mark, so nothing here needs refreshing when the model changes. The help rows
 * are fixed apart from the support address; their keys come back through `openRow`, which passes
 * the address-opening ones to the inherited actions.
 */
#include "ui/account/AccountListLook.h"

#include <QVariantMap>

#include "app/model/AppModel.h"
#include "core/design/Quiet.h"
#include "core/text/Fill.h"
#include "core/text/TextLookup.h"
#include "ui/kit/QtText.h"

namespace wren::ui {

AccountListLook::AccountListLook(QObject* parent) : AccountLook(parent) {}

AccountListLook::Identity AccountListLook::identity(const std::optional<std::string>& email, std::string_view method) {
  Identity out;
  // A missing e-mail and an empty one are treated alike: both give the generic name with `isEmail`
  // false.
  const std::string address = email.value_or("");
  out.isEmail = !address.empty();
  out.name = out.isEmail ? address : "Wren account";
  // Any other stored method, such as "browser", leaves the mark empty.
  if (method == "google") out.mark = "google";
  else if (method == "apple") out.mark = "apple";
  return out;
}

QVariantList AccountListLook::rows(const QString& supportAddress) {
  // The literals are read as Latin-1, so they must stay ASCII; a UTF-8 "…" would turn into three
  // wrong characters.
  auto row = [](const char* key, const char* title, const char* icon, const QString& sub, bool chevron,
                const char* push, const char* name) {
    return QVariantMap{{QStringLiteral("key"), QString::fromLatin1(key)},
                       {QStringLiteral("title"), QString::fromLatin1(title)},
                       {QStringLiteral("icon"), QString::fromLatin1(icon)},
                       {QStringLiteral("sub"), sub},
                       {QStringLiteral("chevron"), chevron},
                       {QStringLiteral("push"), QString::fromLatin1(push)},
                       {QStringLiteral("objectName"), QString::fromLatin1(name)}};
  };
  // The rows with a chevron are the ones with a `push` page. The others need a matching branch in
  // `openRow`, or a click on them does nothing.
  return {row("help", "Help", "help", supportAddress, false, "", "account_help"),
          row("data", "Your data", "shield", {}, true, "data", "account_your_data"),
          row("privacy", "Privacy policy", "lock", {}, false, "", "account_privacy"),
          row("terms", "Terms of service", "file", {}, false, "", "account_terms"),
          row("licenses", "Open source licenses", "code", {}, true, "licenses", "account_licenses")};
}

bool AccountListLook::newLookOn() { return NewLook::on; }

AccountListLook::Identity AccountListLook::current() const {
  if (!adapter()) return identity(std::nullopt, "");
  const AppModel& model = adapter()->model();
  const auto& account = model.account();
  // The mark does not depend on the e-mail: an account without one is named "Wren account" and can
  // still carry the "google" mark.
  return identity(account ? account->email : std::nullopt, model.signInMethod());
}

QString AccountListLook::identityName() const { return q(current().name); }

bool AccountListLook::identityNameIsEmail() const { return current().isEmail; }

QString AccountListLook::identityMark() const { return q(current().mark); }

QString AccountListLook::devicesSub() const {
  // The row shows only while signed in; without an account its line says nothing.
  if (!signedIn()) return {};
  // The account is dereferenced unchecked, relying on the `signedIn` test above. The template is
  // looked up before the number goes in, so one translation serves every limit.
  return q(wren::fill(L("Up to {0}"), {std::to_string(adapter()->model().account()->deviceLimit)}));
}

void AccountListLook::openRow(const QString& key) {
  if (key == QLatin1String("help")) openHelp();
  else if (key == QLatin1String("privacy")) openPrivacy();
  else if (key == QLatin1String("terms")) openTerms();
}

}  // namespace wren::ui
