#pragma once

#include <QObject>

namespace velquor {

// The desktop's text size setting. On GNOME and its kin that is
// org.gnome.desktop.interface text-scaling-factor, read through GSettings when
// the schema is installed; without it the factor is 1.0. Changes made while the
// application runs are followed (they arrive through the GLib main context,
// which Qt's event loop runs on Linux).
class DesktopTextScale : public QObject {
  Q_OBJECT

 public:
  explicit DesktopTextScale(QObject* parent = nullptr);
  ~DesktopTextScale() override;

  qreal value() const { return value_; }

 signals:
  void changed(qreal value);

 private:
  void read();
  static void onChanged(void* settings, const char* key, void* self);

  void* settings_ = nullptr;  // GSettings*, kept out of the header
  unsigned long handler_ = 0;
  qreal value_ = 1.0;
};

}  // namespace velquor
