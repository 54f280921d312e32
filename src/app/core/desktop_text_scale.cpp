#include "desktop_text_scale.h"

// GLib's D-Bus headers have a member named "signals", which Qt defines as a macro.
#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")

#include <cmath>

namespace velquor {

namespace {
constexpr const char* kSchema = "org.gnome.desktop.interface";
constexpr const char* kKey = "text-scaling-factor";
}  // namespace

DesktopTextScale::DesktopTextScale(QObject* parent) : QObject(parent) {
  // g_settings_new() aborts on a schema that is not installed: look it up first.
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  GSettingsSchema* schema = source ? g_settings_schema_source_lookup(source, kSchema, TRUE) : nullptr;
  if (!schema) return;
  if (g_settings_schema_has_key(schema, kKey)) {
    GSettings* settings = g_settings_new_full(schema, nullptr, nullptr);
    settings_ = settings;
    handler_ = g_signal_connect(settings, "changed::text-scaling-factor", G_CALLBACK(&DesktopTextScale::onChanged),
                                this);
    read();
  }
  g_settings_schema_unref(schema);
}

DesktopTextScale::~DesktopTextScale() {
  if (!settings_) return;
  g_signal_handler_disconnect(settings_, handler_);
  g_object_unref(settings_);
}

void DesktopTextScale::read() {
  const double factor = g_settings_get_double(static_cast<GSettings*>(settings_), kKey);
  // The schema bounds the value; a broken backend still must not shrink text to nothing.
  const qreal next = std::isfinite(factor) && factor > 0 ? factor : 1.0;
  if (qFuzzyCompare(next, value_)) return;
  value_ = next;
  emit changed(value_);
}

void DesktopTextScale::onChanged(void*, const char*, void* self) { static_cast<DesktopTextScale*>(self)->read(); }

}  // namespace velquor
