// A window's child by object name, failing the test when there is none.
#pragma once

#include <QObject>

#include <gtest/gtest.h>

namespace tarvel::ui {

// The child `name` of `parent`; null, and a failure, when there is none.
template <typename T>
T* FindChild(const QObject& parent, const char* name) {
  T* w = parent.findChild<T*>(name);
  EXPECT_NE(w, nullptr) << name;
  return w;
}

}  // namespace tarvel::ui
