// The monitor window over a headless production graph with a data folder of the test's own:
// MakeGraph builds the graph (the hub's own intervals unless told), MakeForm the window over it.
// Find<T> fails the test when the window has no child of that name.
#pragma once

#include <QTest>

#include <memory>
#include <utility>

#include <gtest/gtest.h>

#include "find_child.h"
#include "support/graph_test.h"
#include "ui/form_socket.h"

namespace tarvel::ui {

class WindowTest : public tarvel::testing::GraphTest {
 protected:
  // The window tests' hub: no ASEM, the program's intervals.
  static hub::TSocketHub::Options WindowHubOptions() {
    hub::TSocketHub::Options o;
    o.useASEM = false;
    return o;
  }
  void MakeGraph(hub::TSocketHub::Options o = WindowHubOptions()) {
    graph_ = Build(std::move(o));
    hub_ = &graph_->Hub();
  }
  void MakeForm() {
    form_ = std::make_unique<TFormSocket>(*hub_, graph_->InitData(), graph_->Diagnostics(),
                                          graph_->Services());
  }
  void TearDown() override {
    form_.reset();
    hub_ = nullptr;
    graph_.reset();
    GraphTest::TearDown();
  }
  template <typename T>
  T* Find(const char* name) {
    return FindChild<T>(*form_, name);
  }
  void ShowForm() {
    form_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
  }

  std::unique_ptr<app::TProductionGraph> graph_;
  hub::TSocketHub* hub_ = nullptr;
  std::unique_ptr<TFormSocket> form_;
};

}  // namespace tarvel::ui
