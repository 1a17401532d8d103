#pragma once
// The layout numbers QML takes from the design core: corner radii, gutters, control sizes, the list
// kit's columns and the desktop spacing scale, plus the page width rule and the snapshot switch.

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include "core/design/ListKit.h"
#include "core/design/Metric.h"

namespace wren::ui {

class Metrics : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

#define WREN_NUMBER(name, value) \
  Q_PROPERTY(qreal name READ name CONSTANT) \
 public: \
  qreal name() const { return value; } \
 private:
  WREN_NUMBER(radiusSm, Metric::radiusSm)
  WREN_NUMBER(radiusMd, Metric::radiusMd)
  WREN_NUMBER(radiusLg, Metric::radiusLg)
  WREN_NUMBER(radiusXl, Metric::radiusXl)
  WREN_NUMBER(gutter, Metric::gutter)
  WREN_NUMBER(controlHeight, Metric::controlHeight)
  WREN_NUMBER(buttonText, Metric::buttonText)
  WREN_NUMBER(signInSpacing, Metric::signInSpacing)
  WREN_NUMBER(widePageWidth, Metric::widePageWidth)
  WREN_NUMBER(listGutter, ListKit::gutter)
  WREN_NUMBER(listIconColumn, ListKit::iconColumn)
  WREN_NUMBER(listIconGap, ListKit::iconGap)
  WREN_NUMBER(listTextInset, ListKit::textInset)
  WREN_NUMBER(listRowHeight, ListKit::rowHeight)
  WREN_NUMBER(s1, WideDesign::s1)
  WREN_NUMBER(s2, WideDesign::s2)
  WREN_NUMBER(s3, WideDesign::s3)
  WREN_NUMBER(s4, WideDesign::s4)
  WREN_NUMBER(panelRadius, WideDesign::panelRadius)
#undef WREN_NUMBER

 public:
  explicit Metrics(QObject* parent = nullptr) : QObject(parent) {}
  /// The content width of a single-column page in a container of `containerWidth`.
  Q_INVOKABLE static qreal pageWidth(qreal containerWidth) { return Metric::pageWidth(containerWidth); }
  /// Whether the snapshot tool renders this process (WREN_SNAPSHOT is exactly "1"); read anew each call.
  Q_INVOKABLE static bool isSnapshot();
};

}  // namespace wren::ui
