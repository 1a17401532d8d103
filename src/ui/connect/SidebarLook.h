#pragma once
// The main window's wide navigation column as QML sees it: the section rows under the brand, the
// account footer at the bottom, and the page title drawn in the page area (the window title stays
// the product's name). The snapshot tool's pictures show this column; normal runs show the icon rail.
//
// GUI thread. Recomputes on the adapter's `changed()`.

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QString>
#include <QVariantList>
#include <string_view>
#include <vector>

#include "app/model/AppModel.h"
#include "ui/adapter/ModelLook.h"

namespace wren::ui {

class SidebarLook : public wren::ui::ModelLook {
  Q_OBJECT
  QML_ELEMENT
  /// Each {tab, symbol, title (English), selected}, top to bottom.
  Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
  /// The footer stands for the current section: signed in on the Account section.
  Q_PROPERTY(bool footerActive READ footerActive NOTIFY changed)
  Q_PROPERTY(bool signedIn READ signedIn NOTIFY changed)
  /// The footer's label, ready to show: the account's e-mail, else "Account"; signed out, "Sign in".
  Q_PROPERTY(QString footerText READ footerText NOTIFY changed)
  /// The footer's tooltip (English).
  Q_PROPERTY(QString footerTip READ footerTip NOTIFY changed)

 public:
  static constexpr int width = 240;
  static constexpr int rowHeight = 36;

  struct Row {
    AppModel::Tab tab;
    std::string_view symbol;
    std::string_view title;
    bool selected = false;
    friend bool operator==(const Row&, const Row&) = default;
  };
  /// The section rows for the current section; the Account section has none (the footer leads there).
  static std::vector<Row> rowsFor(AppModel::Tab tab);
  static bool footerActiveFor(AppModel::Tab tab, bool signedIn);
  /// The opacity of the text colour that fills the footer: 0.09 while active, 0.05 under the
  /// pointer, else none.
  static double footerFill(bool active, bool hovered);
  static std::string_view footerTipFor(bool signedIn);

  explicit SidebarLook(QObject* parent = nullptr);
  QVariantList rows() const;
  bool footerActive() const;
  bool signedIn() const;
  QString footerTip() const;
  QString footerText() const;

  Q_INVOKABLE static double fill(bool active, bool hovered) { return footerFill(active, hovered); }
  /// `tab` is a `ModelAdapter::Tab` value.
  Q_INVOKABLE void select(int tab);

 Q_SIGNALS:
  void changed();

 private:
  void recompute() override { Q_EMIT changed(); }
  AppModel::Tab tab() const;

};

}  // namespace wren::ui
