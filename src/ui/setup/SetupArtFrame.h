#pragma once
// One frame of a set-up picture at the time `t` of its loop, as numbers the QML drawing binds to:
// the settings picture (list or window form), the move picture and the configuration picture.

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include "ui/setup/SetupArt.h"

namespace wren::ui {

class SetupArtFrame : public QObject {
  Q_OBJECT
  QML_ELEMENT

  Q_PROPERTY(double t READ t WRITE setT NOTIFY changed)
  /// The settings picture's list form; the window form otherwise.
  Q_PROPERTY(bool list READ list WRITE setList NOTIFY changed)

  // The settings picture.
  Q_PROPERTY(double cursorX READ cursorX NOTIFY changed)
  Q_PROPERTY(double cursorY READ cursorY NOTIFY changed)
  Q_PROPERTY(bool pressed READ pressed NOTIFY changed)
  Q_PROPERTY(double switchOn READ switchOn NOTIFY changed)
  Q_PROPERTY(double card READ card NOTIFY changed)
  Q_PROPERTY(double cardScale READ cardScale NOTIFY changed)
  Q_PROPERTY(double approval READ approval NOTIFY changed)
  Q_PROPERTY(double highlight READ highlight NOTIFY changed)
  // The move picture.
  Q_PROPERTY(double source READ source NOTIFY changed)
  Q_PROPERTY(double copySize READ copySize NOTIFY changed)
  Q_PROPERTY(double copyX READ copyX NOTIFY changed)
  Q_PROPERTY(double copyY READ copyY NOTIFY changed)
  Q_PROPERTY(double copyOpacity READ copyOpacity NOTIFY changed)
  // The configuration picture.
  Q_PROPERTY(double ring READ ring NOTIFY changed)
  Q_PROPERTY(double promptCard READ promptCard NOTIFY changed)
  Q_PROPERTY(double promptCardScale READ promptCardScale NOTIFY changed)
  Q_PROPERTY(double prompt READ prompt NOTIFY changed)

 public:
  explicit SetupArtFrame(QObject* parent = nullptr);

  double t() const { return t_; }
  void setT(double v);
  bool list() const { return list_; }
  void setList(bool v);

  double cursorX() const { return settings_.cursorCenter.x; }
  double cursorY() const { return settings_.cursorCenter.y; }
  bool pressed() const { return settings_.pressed; }
  double switchOn() const { return settings_.switchOn; }
  double card() const { return settings_.card; }
  double cardScale() const { return settings_.cardScale; }
  double approval() const { return settings_.approval; }
  double highlight() const { return settings_.highlight; }
  double source() const { return move_.source; }
  double copySize() const { return move_.copySize; }
  double copyX() const { return move_.copyCenter.x; }
  double copyY() const { return move_.copyCenter.y; }
  double copyOpacity() const { return move_.copyOpacity; }
  double ring() const { return config_.ring; }
  double promptCard() const { return config_.card; }
  double promptCardScale() const { return config_.cardScale; }
  double prompt() const { return config_.prompt; }

 Q_SIGNALS:
  void changed();

 private:
  void compute();

  double t_ = 0;
  bool list_ = true;
  SetupArt::SettingsFrame settings_;
  SetupArt::MoveFrame move_;
  SetupArt::ConfigFrame config_;
};

}  // namespace wren::ui
