#pragma once
// The narrow locations list for QML: pills, sections of row maps, the controls' conditions and texts,
// recomputed from the model on every change the adapter reports and on every change of the list's own
// state (the query, the chosen region, the pill row's measurements). Taps go through the invokables.
// GUI thread.

#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <map>
#include <optional>

#include "ui/adapter/ModelLook.h"
#include "ui/narrow/NarrowLocations.h"

namespace wren::ui {

class NarrowLocationsLook : public wren::ui::ModelLook {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY changed)
  /// The chosen region (Region::Value), -1 for All.
  Q_PROPERTY(int region READ region WRITE setRegion NOTIFY changed)
  /// [{key, label (English), region, selected}], the All pill first.
  Q_PROPERTY(QVariantList pills READ pills NOTIFY changed)
  /// [{title (English), action (English or ""), count, rows: [row maps]}].
  Q_PROPERTY(QVariantList sections READ sections NOTIFY changed)
  /// The keys of the pills cut off at the far edge of their row (drawn faded). Follows the pill row's
  /// measurements on its own signal, so reporting them never rebuilds the pills.
  Q_PROPERTY(QStringList fadedPills READ fadedPills NOTIFY fadedPillsChanged)
  Q_PROPERTY(bool showSearch READ showSearch NOTIFY changed)
  Q_PROPERTY(bool showPills READ showPills NOTIFY changed)
  Q_PROPERTY(bool showFastest READ showFastest NOTIFY changed)
  /// English, "{0}" standing for the query; empty while rows are listed.
  Q_PROPERTY(QString emptyText READ emptyText NOTIFY changed)
  Q_PROPERTY(QString fastestSubtitle READ fastestSubtitle NOTIFY changed)
  /// The subtitle is a country's name (shown as it is) rather than an English text to look up.
  Q_PROPERTY(bool fastestSubtitleVerbatim READ fastestSubtitleVerbatim NOTIFY changed)
  /// The list is on screen: latencies are measured once when it shows (if due) and anew every five
  /// minutes while it stays.
  Q_PROPERTY(bool shown READ shown WRITE setShown NOTIFY shownChanged)

 public:
  explicit NarrowLocationsLook(QObject* parent = nullptr);

  QString query() const { return query_; }
  void setQuery(const QString& query);
  int region() const { return region_ ? static_cast<int>(*region_) : -1; }
  void setRegion(int region);
  QVariantList pills() const { return pills_; }
  QVariantList sections() const { return sections_; }
  QStringList fadedPills() const { return fadedPills_; }
  bool showSearch() const { return showSearch_; }
  bool showPills() const { return pills_.size() > 2; }
  bool showFastest() const { return NarrowLocations::showsFastest(query_.toStdString(), region_); }
  QString emptyText() const { return emptyText_; }
  QString fastestSubtitle() const { return fastestSubtitle_; }
  bool fastestSubtitleVerbatim() const { return fastestVerbatim_; }
  bool shown() const { return shown_; }
  void setShown(bool shown);
  static constexpr int forcedMeasureMs = 300'000;

  /// The pill row's measurements: the row's width, and a pill's extent in the row's coordinates.
  Q_INVOKABLE void notePillRow(qreal width);
  Q_INVOKABLE void notePill(const QString& key, qreal minX, qreal maxX);
  /// A row's tap: an online row is selected (and the connect tab shown while signed in); any other
  /// row puts up the location-down notice.
  Q_INVOKABLE void select(const QString& id);
  Q_INVOKABLE void toggleFavourite(const QString& id);
  Q_INVOKABLE void selectFastest();
  /// Syncs with the service, then measures the latencies anew.
  Q_INVOKABLE void refresh();
  /// A latency measurement: when due (on showing), or forced (every five minutes while shown).
  Q_INVOKABLE void measure(bool force);

  static QVariantMap rowMap(const NarrowRow& row, bool signedIn, bool favourite);

 Q_SIGNALS:
  void changed();
  void shownChanged();
  void fadedPillsChanged();

 private:
  void recompute() override;
  void notePillsStart();
  void refade();

  QString query_;
  std::optional<Region::Value> region_;
  std::vector<NarrowRow> all_;
  QVariantList pills_;
  std::vector<std::string> pillKeys_;
  QStringList fadedPills_;
  QVariantList sections_;
  bool showSearch_ = false;
  QString emptyText_;
  QString fastestSubtitle_;
  bool fastestVerbatim_ = false;
  std::map<std::string, NarrowPillFrame> pillFrames_;
  double pillRowWidth_ = 0;
  std::optional<bool> pillsStartLeft_;
  bool shown_ = false;
  QTimer measureTimer_;
};

}  // namespace wren::ui
