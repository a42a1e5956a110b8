#pragma once
// What the engine's three parts share: the script threads (engine.cpp), the watchdog
// (watchdog.cpp) and the built-in programs (programs.cpp). Not for the rest of the package.

#include <js/GCAPI.h>
#include <jsapi.h>

#include <chrono>
#include <cstddef>

namespace corvane::script::internal {

constexpr size_t kThreadStack = size_t{16} << 20;
// A run under which the heap grows by more than this (objects, buffers, strings) is stopped.
constexpr size_t kRunMemory = size_t{512} << 20;
constexpr auto kMemoryTick = std::chrono::milliseconds(10);

// The interrupt and collection callbacks of every script context (watchdog.cpp).
bool OnInterrupt(JSContext* cx);
void OnGC(JSContext* cx, JSGCStatus status, JS::GCReason reason, void* data);

// On the idle thread after a run: makes one of the globals the next runs want (programs.cpp);
// false when they are all made.
bool PrepareNext(JSContext* cx);
// Drops the thread's programs before its context goes (programs.cpp).
void DropThreadPrograms();

}  // namespace corvane::script::internal
