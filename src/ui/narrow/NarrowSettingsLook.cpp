/*
 * Carries the settings rules to QML as lists of maps and carries taps back to the model.
 * `recompute` takes one snapshot of facts and derives the tab, the panels, the pickers and the
 * open page from it, so they agree with one another, then emits a single `changed`. Taps do not
 * touch the shown values: they write to the model, and the display catches up at the next
 * `recompute`. Setters that depend on a condition read the facts afresh before acting, since the
 * screen may lag behind the model.
 */
#include "ui/narrow/NarrowSettingsLook.h"

#include "app/model/AppModel.h"
#include "core/design/Quiet.h"
#include "core/text/TextLookup.h"
#include "ui/account/AccountText.h"
#include "ui/kit/QtText.h"

namespace wren::ui {

namespace {

QString toneName(NarrowSettings::Tone t) {
  switch (t) {
    case NarrowSettings::Tone::faint: return QStringLiteral("faint");
    case NarrowSettings::Tone::mint: return QStringLiteral("mint");
    case NarrowSettings::Tone::amber: return QStringLiteral("amber");
    case NarrowSettings::Tone::plain: break;
  }
  return QStringLiteral("plain");
}

QString kindName(NarrowSettings::Item::Kind k) {
  using K = NarrowSettings::Item::Kind;
  switch (k) {
    case K::title: return QStringLiteral("title");
    case K::heading: return QStringLiteral("heading");
    case K::row: return QStringLiteral("row");
    case K::divider: return QStringLiteral("divider");
    case K::theme: return QStringLiteral("theme");
    case K::version: return QStringLiteral("version");
  }
  return {};
}

}  // namespace

// Filled at once, so QML finds a complete list of defaults even before an adapter is set.
NarrowSettingsLook::NarrowSettingsLook(QObject* parent) : ModelLook(parent), quiet_(Quiet::on()) { recompute(); }

void NarrowSettingsLook::setQuiet(bool quiet) {
  if (quiet_ == quiet) return;
  quiet_ = quiet;
  Q_EMIT quietChanged();
}

void NarrowSettingsLook::setOpen(int page) {
  // An unknown page counts as closed. This comes before the comparison, so 99 while nothing is
  // open changes nothing. The upper bound relies on `password` staying the last enumerator of
  // `Page`.
  if (page < -1 || page > static_cast<int>(NarrowSettings::Page::password)) page = -1;
  if (page == open_) return;
  open_ = page;
  recompute();
}

void NarrowSettingsLook::recompute() {
  // These are built up by appending and would grow with each pass if not emptied; the title and
  // place row are reset because a closed page does not set them again.
  items_.clear();
  cards_.clear();
  pageTitle_.clear();
  placeRow_ = false;
  // Without a model the list shows a signed-out model's defaults.
  const auto f = adapter() ? NarrowSettings::facts(adapter()->model()) : NarrowSettings::Facts{};
  const std::string version = AccountText::appVersion();
  for (const auto& i : NarrowSettings::tab(
           f, version,
           NarrowSettings::Lookup([](std::string_view s) { return L(s); },
                                  [](std::string_view one, std::string_view other, double n) { return L(one, other, n); }))) {
    items_.append(QVariantMap{{QStringLiteral("kind"), kindName(i.kind)},
                              {QStringLiteral("text"), q(i.text)},
                              {QStringLiteral("icon"), q(i.icon)},
                              {QStringLiteral("value"), q(i.value)},
                              {QStringLiteral("tone"), toneName(i.tone)},
                              {QStringLiteral("valueVerbatim"), i.valueVerbatim},
                              {QStringLiteral("page"), i.page ? static_cast<int>(*i.page) : -1},
                              {QStringLiteral("ident"), q(i.ident)},
                              {QStringLiteral("first"), i.first}});
  }
  theme_ = NarrowSettings::themeIndex(f.appearance);
  auto toggles = [](const std::vector<NarrowSettings::Toggle>& rows) {
    QVariantList out;
    for (const auto& t : rows)
      out.append(QVariantMap{{QStringLiteral("key"), q(t.key)},
                             {QStringLiteral("icon"), q(t.icon)},
                             {QStringLiteral("title"), q(t.row.title)},
                             {QStringLiteral("subtitle"), q(t.row.subtitle)},
                             {QStringLiteral("on"), t.row.on},
                             {QStringLiteral("enabled"), t.row.enabled}});
    return out;
  };
  protection_ = toggles(NarrowSettings::protectionRows(f));
  outside_ = toggles(NarrowSettings::outsideRows(f));
  autoConnectOn_ = f.autoConnect;
  packetIndex_ = NarrowSettings::packetIndex(f.packetSize);
  packetDescription_ = q(NarrowSettings::packetDescription(f.packetSize));
  packetLocked_ = f.tunnelOnOrBusy;
  version_ = q(version);
  // `placeOptions_` and `placeValues_` run in parallel: an index picked from the shown names is
  // used on the stored values. Add to both or neither. Servers follow from index 2.
  placeOptions_ = {QStringLiteral("Last used"), QStringLiteral("Fastest")};
  placeValues_ = {"last", "fastest"};
  place_ = 0;
  // With no model there are no servers to offer and no stored choice, so "Last used" stays
  // selected and the page content is left empty.
  if (!adapter()) {
    Q_EMIT changed();
    return;
  }
  for (const FleetServer& s : adapter()->model().autoConnectPlaces()) {
    placeOptions_.append(q(s.name));
    placeValues_.push_back(s.id);
  }
  // Stays -1 when the stored choice is not among the options, for instance a server the model no
  // longer offers; "fastest" gives 1.
  place_ = -1;
  const std::string choice = adapter()->model().autoConnectChoice();
  for (std::size_t i = 0; i < placeValues_.size(); ++i)
    if (placeValues_[i] == choice) place_ = static_cast<int>(i);
  if (open_ >= 0) {
    const auto content = NarrowSettings::page(static_cast<NarrowSettings::Page>(open_), f);
    pageTitle_ = q(content.title);
    placeRow_ = content.placeRow;
    for (const auto& card : content.cards) {
      QVariantList rows;
      for (const auto& s : card)
        rows.append(QVariantMap{{QStringLiteral("title"), q(s.title)},
                                {QStringLiteral("subtitle"), q(s.subtitle)},
                                {QStringLiteral("on"), s.on},
                                {QStringLiteral("enabled"), s.enabled}});
      cards_.append(QVariant(rows));
    }
  }
  Q_EMIT changed();
}

// The index refers to the options of the latest `recompute`. The lower bound also turns away -1,
// the value for no selection.
void NarrowSettingsLook::choosePlace(int index) {
  if (!adapter() || index < 0 || index >= static_cast<int>(placeValues_.size())) return;
  adapter()->model().chooseAutoConnect(placeValues_[static_cast<std::size_t>(index)]);
}

void NarrowSettingsLook::chooseTheme(int index) {
  if (adapter()) adapter()->model().setAppearance(NarrowSettings::themeChoice(index));
}

// Maps a position on the open page to a setting's key, so that pages and panels share the rules in
// `turn`. Only row 0 exists, as cards hold one switch each. With no page open, `open_` is -1,
// which matches no case, and nothing happens.
void NarrowSettingsLook::setSwitch(int card, int row, bool on) {
  if (row != 0) return;
  switch (static_cast<NarrowSettings::Page>(open_)) {
    case NarrowSettings::Page::autoConnect: turn(card == 0 ? QStringLiteral("autoConnect") : QStringLiteral("onDemand"), on); break;
    case NarrowSettings::Page::killSwitch: turn(QStringLiteral("killSwitch"), on); break;
    case NarrowSettings::Page::localSites: turn(QStringLiteral("localSites"), on); break;
    case NarrowSettings::Page::lan: turn(QStringLiteral("lan"), on); break;
    case NarrowSettings::Page::trackers: turn(QStringLiteral("trackers"), on); break;
    case NarrowSettings::Page::skip:
    case NarrowSettings::Page::password: break;
  }
}

// Looks the key up among the rows the model would show now. A row that is absent (trackers while
// signed out, local sites without a known country) or disabled (local network access with the kill
// switch off) ignores the tap.
void NarrowSettingsLook::turn(const QString& key, bool on) {
  if (!adapter()) return;
  AppModel& m = adapter()->model();
  const auto f = NarrowSettings::facts(m);
  // Kept as a copy, because the lists searched are temporaries that end with the loop.
  std::optional<NarrowSettings::Toggle> toggle;
  for (const auto& rows : {NarrowSettings::protectionRows(f), NarrowSettings::outsideRows(f)})
    for (const auto& t : rows)
      if (q(t.key) == key) toggle = t;
  if (!toggle || !toggle->row.enabled) return;
  if (toggle->key == "killSwitch") m.setKillSwitch(on);
  if (toggle->key == "autoConnect") m.setAutoConnect(on);
  if (toggle->key == "onDemand") m.setOnDemand(on);
  // An explicit choice that takes the place of the automatic one.
  if (toggle->key == "localSites") m.setLocalSitesChoice(on);
  // The switch shows access and the model stores blocking, so turning it on clears the block.
  if (toggle->key == "lan") m.setBlockLan(!on);
  // The switch keeps showing the account's value until the service has answered.
  if (toggle->key == "trackers") adapter()->run([on](AppModel& model) { return model.setDnsBlocking(on); });
}

void NarrowSettingsLook::choosePacket(int index) {
  if (!adapter() || index < 0 || index > 2) return;
  // Asked of the model rather than `packetLocked_`, which dates from the last `recompute`; the
  // size must not change while the tunnel is up or in transition.
  if (NarrowSettings::facts(adapter()->model()).tunnelOnOrBusy) return;
  adapter()->model().setPacketSize(NarrowSettings::packetSizes[index]);
}

}  // namespace wren::ui
