#pragma once
// Undo bound to a scope: TZolvOnExit runs it however the scope is left, TZolvOnFailure only
// when an exception leaves it. The undo runs inside a destructor, so it must not throw.
#include <exception>
#include <utility>

namespace zolv {

template <class TUndo>
class TZolvOnExit {
 public:
  explicit TZolvOnExit(TUndo Undo) : FUndo(std::move(Undo)) {}
  ~TZolvOnExit() { FUndo(); }
  TZolvOnExit(const TZolvOnExit&) = delete;
  TZolvOnExit& operator=(const TZolvOnExit&) = delete;

 private:
  TUndo FUndo;
};

template <class TUndo>
class TZolvOnFailure {
 public:
  explicit TZolvOnFailure(TUndo Undo) : FUndo(std::move(Undo)), FUncaught(std::uncaught_exceptions()) {}
  ~TZolvOnFailure() {
    if (std::uncaught_exceptions() > FUncaught) FUndo();
  }
  TZolvOnFailure(const TZolvOnFailure&) = delete;
  TZolvOnFailure& operator=(const TZolvOnFailure&) = delete;

 private:
  TUndo FUndo;
  int FUncaught;
};

}  // namespace zolv
