#pragma once
// The network library's message loop (platform/winmsg) driven by Qt's: a socket notifier on
// winmsg's ready descriptor runs the messages ready whenever it turns readable, so posted
// messages, timers and socket events reach their windows without a loop of their own and
// without polling.

// Starts the bridge for the calling (GUI) thread; later calls do nothing while it runs. It
// lives as long as the application object.
void UruchomMostKomunikatow();
