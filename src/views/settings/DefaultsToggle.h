#pragma once

#include <QString>

class QCheckBox;
class QWidget;

// A switch bound to a Boolean of the user-defaults store: it shows the stored value, or
// `fallback` while the key is absent or holds no Boolean, and stores every change at once.
QCheckBox* makeDefaultsToggle(const QString& title, const QString& key, bool fallback, QWidget* parent = nullptr);

// The stored Boolean, or `fallback` while the key is absent or holds no Boolean.
bool defaultsBool(const QString& key, bool fallback);
