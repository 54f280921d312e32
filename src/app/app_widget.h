#pragma once

#include "app/app_bloc.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QSet>
#include <QtQml/qqmlregistration.h>

#include <memory>

class QQmlEngine;
class QJSEngine;

namespace velquor {

class DesktopTextScale;

// State of the root view: the theme built from AppBloc's colours, the frame's
// text scale, and the keyboard handling every key event passes through.
class AppWidgetState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(QColor primary READ primary NOTIFY themeChanged)
  Q_PROPERTY(QColor primaryLight READ primaryLight NOTIFY themeChanged)
  Q_PROPERTY(QColor primaryDark READ primaryDark NOTIFY themeChanged)
  Q_PROPERTY(QColor secondary READ secondary NOTIFY themeChanged)
  Q_PROPERTY(QColor background READ background CONSTANT)
  Q_PROPERTY(QString fontFamily READ fontFamily CONSTANT)
  Q_PROPERTY(QString title READ title CONSTANT)
  Q_PROPERTY(qreal textScale READ textScale NOTIFY textScaleChanged)
  Q_PROPERTY(bool showsWhenReady READ showsWhenReady CONSTANT)

 public:
  static constexpr qreal kMaxTextScale = 1.3;

  explicit AppWidgetState(std::shared_ptr<AppBloc> appBloc, QObject* parent = nullptr);
  ~AppWidgetState() override;

  static AppWidgetState* create(QQmlEngine*, QJSEngine*);

  QColor primary() const { return colors_.primary; }
  QColor primaryLight() const;
  QColor primaryDark() const;
  QColor secondary() const { return colors_.secondary; }
  QColor background() const { return QColor::fromRgba(0xFF393B8A); }
  QString fontFamily() const { return QStringLiteral("Crossten"); }
  QString title() const { return QStringLiteral("Velquor"); }
  qreal textScale() const;
  bool showsWhenReady() const;

  // The operating system's text scale factor, read from the desktop at start and
  // followed afterwards; the screens use it capped.
  void setSystemTextScale(qreal scale);
  static qreal capTextScale(qreal scale);

  // Hooks the root window: key events, post-frame callbacks, window control.
  Q_INVOKABLE void attachWindow(QQuickWindow* window);
  void toggleTelaCheia();

  int escapeChecks() const { return escapeChecks_; }

 signals:
  void themeChanged();
  void textScaleChanged();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void handleKeyEvent();

  std::shared_ptr<AppBloc> appBloc_;
  ThemeColors colors_;
  DesktopTextScale* desktopTextScale_ = nullptr;
  qreal systemTextScale_ = 1.0;
  QPointer<QQuickWindow> window_;
  QSet<int> held_;
  int escapeChecks_ = 0;
};

}  // namespace velquor
