#pragma once
// The locations page's view-model: the hero's fastest pick, the search, the region chips, the
// sections of cards, the ping button and what a click on a card does. Recomputes on the adapter's
// `changed()` and on its own query and region; QML binds. GUI thread.
//
// While `active` (the page on screen) it asks for an unforced latency probe once and a forced one
// every `probeEvery`; the ping button syncs and then probes, forced, and stays disabled until that
// has ended.

#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <optional>

#include "ui/adapter/ModelLook.h"
#include "ui/locations/LocationCards.h"

namespace wren::ui {

class LocationsLook : public wren::ui::ModelLook {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
  /// The chosen region chip (`Region` values); -1 for "All".
  Q_PROPERTY(int region READ region WRITE setRegion NOTIFY regionChanged)
  Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)
  Q_PROPERTY(bool probing READ probing NOTIFY probingChanged)

  /// Every text here is translated. Each {title, count, cards}; a card is {id, flagCode, name, city,
  /// stateText, online, warns, selected, mark ("backSoon", "check", "bars", ""), grade, gradeAlpha,
  /// opacity, accessibleName}.
  Q_PROPERTY(QVariantList sections READ sections NOTIFY changed)
  /// Each {region, title, selected}; "All" first with region -1.
  Q_PROPERTY(QVariantList chips READ chips NOTIFY changed)
  Q_PROPERTY(bool showChips READ showChips NOTIFY changed)
  /// Translated; empty while there are cards to show.
  Q_PROPERTY(QString emptyText READ emptyText NOTIFY changed)
  Q_PROPERTY(bool showPing READ showPing NOTIFY changed)
  /// The hero, translated: the pick's country and server name, or what stands in for them.
  Q_PROPERTY(bool heroHasPick READ heroHasPick NOTIFY changed)
  Q_PROPERTY(QString heroTitle READ heroTitle NOTIFY changed)
  Q_PROPERTY(QString heroSubtitle READ heroSubtitle NOTIFY changed)
  Q_PROPERTY(QString heroFlag READ heroFlag NOTIFY changed)
  Q_PROPERTY(bool heroConnected READ heroConnected NOTIFY changed)

 public:
  /// How often the page measures again while it is shown.
  static constexpr std::chrono::seconds probeEvery{300};

  explicit LocationsLook(QObject* parent = nullptr);

  QString query() const { return query_; }
  void setQuery(const QString& query);
  int region() const { return region_; }
  void setRegion(int region);
  bool active() const { return active_; }
  void setActive(bool active);
  bool probing() const { return probing_; }

  QVariantList sections() const { return sections_; }
  QVariantList chips() const { return chips_; }
  bool showChips() const { return showChips_; }
  QString emptyText() const { return emptyText_; }
  bool showPing() const { return adapter() && adapter()->model().isSignedIn(); }
  bool heroHasPick() const { return page_.best.has_value(); }
  QString heroTitle() const;
  QString heroSubtitle() const;
  QString heroFlag() const;
  bool heroConnected() const;
  const LocationCards::Page& page() const { return page_; }

  /// A click on the card of `id` as the page shows it now; an unknown id does nothing.
  Q_INVOKABLE void open(const QString& id);
  /// The hero's Connect button.
  Q_INVOKABLE void connectFastest();
  /// The ping button: ignored while a measurement it started still runs.
  Q_INVOKABLE void refreshPing();
  Q_INVOKABLE static int columns(double width) { return LocationCards::columns(width); }

  static QVariantMap toMap(const LocationCards::Card& card);

 Q_SIGNALS:
  void queryChanged();
  void regionChanged();
  void activeChanged();
  void probingChanged();
  void changed();

 private:
  void recompute() override;
  void adapterReplaced() override;
  void go(const std::string& id);
  void probe(bool force);
  void setProbing(bool probing);

  QString query_;
  int region_ = -1;
  bool active_ = false;
  bool probing_ = false;
  QTimer timer_;
  LocationCards::Page page_;
  QVariantList sections_;
  QVariantList chips_;
  bool showChips_ = false;
  QString emptyText_;
};

}  // namespace wren::ui
