/*
 * Fills a fixed set of coloured vector pieces into a Qt Quick item. The path data is parsed once
 * per process into shared painter paths; each paint scales the painter to the item's size and
 * fills them.
 */
#include "GoogleMarkItem.h"

#include <QPainter>
#include <QPainterPath>
#include <string>

#include "app/signin/GoogleMark.h"
#include "app/signin/SVGPath.h"

namespace wren::ui {

namespace {

QPainterPath toPath(const std::vector<SVGPath::Element>& elements) {
  using Kind = SVGPath::Element::Kind;
  QPainterPath path;
  path.setFillRule(Qt::WindingFill);
  for (const auto& e : elements) {
    switch (e.kind) {
      case Kind::move:
        path.moveTo(e.to.x, e.to.y);
        break;
      case Kind::line:
        path.lineTo(e.to.x, e.to.y);
        break;
      case Kind::cubic:
        path.cubicTo(e.c1.x, e.c1.y, e.c2.x, e.c2.y, e.to.x, e.to.y);
        break;
      case Kind::close:
        path.closeSubpath();
        break;
    }
  }
  return path;
}

}  // namespace

GoogleMarkItem::GoogleMarkItem(QQuickItem* parent) : QQuickPaintedItem(parent) {
  setAntialiasing(true);
  setImplicitSize(GoogleMark::box, GoogleMark::box);
}

void GoogleMarkItem::paint(QPainter* painter) {
  // Built by the first paint of any item and shared by the rest; C++ makes this initialisation
  // thread-safe, which matters because Qt Quick may paint on a render thread.
  static const std::vector<QPainterPath> paths = [] {
    std::vector<QPainterPath> out;
    for (const auto& piece : GoogleMark::pieces()) out.push_back(toPath(SVGPath(std::string(piece.data)).elements()));
    return out;
  }();
  auto place = GoogleMark::place(width(), height());
  painter->setRenderHint(QPainter::Antialiasing);
  painter->setPen(Qt::NoPen);
  painter->scale(place.scale, place.scale);
  // `paths` was filled in the order of `pieces()`, so index i means the same piece in both.
  for (std::size_t i = 0; i < paths.size(); ++i) {
    painter->setBrush(QColor::fromRgb(GoogleMark::pieces()[i].rgb));
    painter->drawPath(paths[i]);
  }
}

}  // namespace wren::ui
