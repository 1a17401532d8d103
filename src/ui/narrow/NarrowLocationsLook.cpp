/*
 * Holds what the narrow locations list shows and rebuilds all of it in `recompute`, from the
 * adapter's model, the query and the chosen region. Pill geometry arrives separately from the view
 * and is combined with the current pill keys to find the pills to fade. Taps are passed on to the
 * model, directly or as work run through the adapter; there may be no adapter, in which case they
 * do nothing. Latencies are measured when the list appears and then on a timer until it is hidden.
 */
#include "ui/narrow/NarrowLocationsLook.h"

#include "app/model/AppModel.h"
#include "core/geo/CountryName.h"
#include "core/text/AppLanguage.h"
#include "ui/kit/QtText.h"

namespace wren::ui {

namespace {

std::vector<std::string> shippedLocales() {
  std::vector<std::string> out = AppLanguage::shippedCodes();
  // Former favourite keys are compared once per language, so with no language at all none could be
  // mapped.
  if (out.empty()) out.push_back("en");
  return out;
}

}  // namespace

NarrowLocationsLook::NarrowLocationsLook(QObject* parent) : ModelLook(parent) {
  measureTimer_.setInterval(forcedMeasureMs);
  connect(&measureTimer_, &QTimer::timeout, this, [this] { measure(true); });
  // Gives the properties their first values; without an adapter these are the "All" pill alone, no
  // sections and the signed-out texts.
  recompute();
}

void NarrowLocationsLook::setShown(bool shown) {
  if (shown == shown_) return;
  shown_ = shown;
  if (shown) {
    // The measurement on opening is not forced; those of the timer are.
    measure(false);
    measureTimer_.start();
  } else {
    measureTimer_.stop();
  }
  Q_EMIT shownChanged();
}

void NarrowLocationsLook::setQuery(const QString& query) {
  if (query == query_) return;
  query_ = query;
  recompute();
}

void NarrowLocationsLook::setRegion(int region) {
  std::optional<Region::Value> next;
  // A negative number means no region, matching the -1 that the "All" pill carries.
  if (region >= 0) next = Region::fromRaw(region);
  region_ = next;
  recompute();
}

QVariantMap NarrowLocationsLook::rowMap(const NarrowRow& row, bool signedIn, bool favourite) {
  const auto second = NarrowLocations::secondLine(row);
  const std::string name = countryName(row.country);
  QString mark;
  // The order sets the precedence: a selected location that is down is marked "down", and is not
  // highlighted either. An online, unselected row without a grade has no mark.
  if (!row.online)
    mark = QStringLiteral("down");
  else if (row.selected)
    mark = QStringLiteral("selected");
  else if (row.signal.grade())
    mark = QStringLiteral("bars");
  int bars = 0;
  int grade = static_cast<int>(LatencyGrade::unknown);
  QString signalText;
  if (auto g = row.signal.grade()) {
    bars = g->bars();
    grade = static_cast<int>(static_cast<LatencyGrade::Value>(*g));
    switch (static_cast<LatencyGrade::Value>(*g)) {
      case LatencyGrade::good: signalText = QStringLiteral("Good signal"); break;
      case LatencyGrade::fair: signalText = QStringLiteral("Fair signal"); break;
      case LatencyGrade::poor: signalText = QStringLiteral("Weak signal"); break;
      case LatencyGrade::unknown: break;
    }
  }
  std::string label = name + ", " + second.text;
  if (row.selected) label += ", selected";
  return {
      {QStringLiteral("id"), q(row.id)},
      {QStringLiteral("code"), q(row.code)},
      {QStringLiteral("name"), q(name)},
      {QStringLiteral("second"), q(second.text)},
      {QStringLiteral("warning"), second.warning},
      {QStringLiteral("online"), row.online},
      {QStringLiteral("selected"), row.selected},
      {QStringLiteral("highlighted"), row.selected && row.online},
      {QStringLiteral("mark"), mark},
      {QStringLiteral("bars"), bars},
      {QStringLiteral("grade"), grade},
      {QStringLiteral("barsOpacity"), row.signal.alpha()},
      {QStringLiteral("star"), signedIn && row.online},
      {QStringLiteral("favourite"), favourite},
      {QStringLiteral("accessibleName"), q(label)},
      {QStringLiteral("accessibleValue"), signalText},
  };
}

void NarrowLocationsLook::recompute() {
  const std::string query = query_.toStdString();
  const bool signedIn = adapter() && adapter()->model().isSignedIn();
  all_ = adapter() ? NarrowLocations::all(adapter()->model()) : std::vector<NarrowRow>{};
  std::set<std::string> favourites;
  if (adapter()) {
    favourites = adapter()->model().favourites();
    if (signedIn) {
      // The list of languages is read once, on the first signed-in pass, and reused by every later
      // one.
      static const std::vector<std::string> locales = shippedLocales();
      if (auto mapped = NarrowLocations::mappedFavourites(favourites, all_, locales)) {
        // The rest of this pass uses the mapped set, so the stars are right at once. Should
        // storing it lead to another `recompute`, that pass finds the identities already in place
        // and stores nothing, so the two cannot loop.
        favourites = *mapped;
        adapter()->model().setFavourites(*mapped);
      }
    }
  }
  // Taken from the full list and not from the filtered rows, so the other pills stay on offer
  // while one region is chosen.
  const auto regions = NarrowLocations::regions(all_);
  const auto rows = NarrowLocations::rows(all_, query, region_);

  QVariantList pills;
  pillKeys_.clear();
  auto pill = [&](std::optional<Region::Value> r) {
    const std::string key = NarrowLocations::pillKey(r);
    pillKeys_.push_back(key);
    pills.append(QVariantMap{{QStringLiteral("key"), q(key)},
                             {QStringLiteral("label"), r ? q(std::string(Region::label(*r))) : QStringLiteral("All")},
                             {QStringLiteral("region"), r ? static_cast<int>(*r) : -1},
                             {QStringLiteral("selected"), r == region_}});
  };
  pill(std::nullopt);
  for (Region::Value r : regions) pill(r);
  pills_ = pills;
  // The fading depends on the pill keys, so it is judged again once they are rebuilt.
  refade();

  QVariantList sections;
  for (const auto& s : NarrowLocations::sections(rows, regions, signedIn, query, region_, favourites)) {
    QVariantList list;
    for (const auto& row : s.rows)
      list.append(rowMap(row, signedIn, favourites.contains(NarrowLocations::favouriteKey(row))));
    sections.append(QVariantMap{{QStringLiteral("title"), q(s.title)},
                                {QStringLiteral("action"), q(s.action.value_or(""))},
                                {QStringLiteral("count"), static_cast<int>(s.rows.size())},
                                {QStringLiteral("rows"), list}});
  }
  sections_ = sections;
  // Counts every location, so narrowing by region does not make the search box disappear.
  showSearch_ = NarrowLocations::showsSearch(all_.size(), query);
  emptyText_ = rows.empty() ? q(NarrowLocations::emptyText(query, signedIn)) : QString();
  fastestVerbatim_ = false;
  if (!signedIn) {
    // `signedIn` is true only with an adapter, which is why the next branch uses it unchecked.
    fastestSubtitle_ = QStringLiteral("Sign in to find a connection");
  } else if (auto fastest = adapter()->model().fastestServer()) {
    fastestSubtitle_ = q(countryName(fastest->country));
    // Set only for a country name, which `countryName` has already produced for display; the other
    // two subtitles are fixed English texts.
    fastestVerbatim_ = true;
  } else {
    fastestSubtitle_ = QStringLiteral("Best available connection");
  }
  Q_EMIT changed();
}

void NarrowLocationsLook::notePillsStart() {
  // The side is decided once and then kept. Judged again after the pills had moved from 0 to 520
  // to -220 to 300 in a row 300 wide, it would flip from left to right.
  if (pillsStartLeft_) return;
  std::vector<NarrowPillFrame> frames;
  for (const auto& [key, frame] : pillFrames_) frames.push_back(frame);
  pillsStartLeft_ = NarrowLocations::pillsStartLeft(frames, pillRowWidth_);
}

void NarrowLocationsLook::refade() {
  QStringList faded;
  for (const std::string& key : pillKeys_) {
    auto frame = pillFrames_.find(key);
    // A pill whose frame has not been reported yet counts as not cut off.
    if (NarrowLocations::pillCutAtFarEdge(
            frame == pillFrames_.end() ? std::nullopt : std::optional<NarrowPillFrame>(frame->second), pillRowWidth_,
            pillsStartLeft_))
      faded.append(q(key));
  }
  if (faded == fadedPills_) return;
  fadedPills_ = faded;
  Q_EMIT fadedPillsChanged();
}

void NarrowLocationsLook::notePillRow(qreal width) {
  if (width == pillRowWidth_) return;
  pillRowWidth_ = width;
  // The width and the frames can arrive in either order, so both reports try to settle the
  // starting side before the fading is judged.
  notePillsStart();
  refade();
}

void NarrowLocationsLook::notePill(const QString& key, qreal minX, qreal maxX) {
  const std::string k = key.toStdString();
  auto it = pillFrames_.find(k);
  if (it != pillFrames_.end() && it->second.minX == minX && it->second.maxX == maxX) return;
  pillFrames_[k] = {k, minX, maxX};
  notePillsStart();
  refade();
}

void NarrowLocationsLook::select(const QString& id) {
  if (!adapter()) return;
  const std::string key = id.toStdString();
  // An identity that is no longer listed matches no row, and the tap does nothing.
  for (const NarrowRow& row : all_) {
    if (row.id != key) continue;
    AppModel& model = adapter()->model();
    // A location that is down only raises the notice: the tab stays and no selection is started.
    if (!row.online) {
      model.setNotice(AppModel::Notice::locationDown(countryName(row.country), row.reason.value_or("")));
      return;
    }
    if (model.isSignedIn()) model.setTab(AppModel::Tab::connect);
    // The closure keeps its own copy of the key, so it does not depend on `id` or on the row,
    // which `recompute` replaces.
    adapter()->run([key](AppModel& m) { return m.select(key); });
    return;
  }
}

void NarrowLocationsLook::toggleFavourite(const QString& id) {
  if (adapter()) adapter()->model().toggleFavourite(id.toStdString());
}

void NarrowLocationsLook::selectFastest() {
  if (!adapter()) return;
  if (adapter()->model().isSignedIn()) adapter()->model().setTab(AppModel::Tab::connect);
  adapter()->run([](AppModel& m) { return m.selectFastest(); });
}

void NarrowLocationsLook::refresh() {
  if (!adapter()) return;
  // The lambda is itself a coroutine and captures nothing, so no capture can dangle while it is
  // suspended. The latencies are probed only after the sync has finished.
  adapter()->run([](AppModel& m) -> boost::asio::awaitable<void> {
    co_await m.syncNow(true);
    co_await m.probeLatencies(true);
  });
}

void NarrowLocationsLook::measure(bool force) {
  if (adapter()) adapter()->run([force](AppModel& m) { return m.probeLatencies(force); });
}

}  // namespace wren::ui
