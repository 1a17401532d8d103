#pragma once
// Starting a program that outlives this process (a settings app, a file manager, the next copy of the
// client): looked up on PATH as QProcess looks it up, in a session of its own and nobody's child to
// reap, with this process's standard input, output and error. No other descriptor of ours reaches it,
// whatever its close-on-exec flag: a program that lives on must not keep the client's connections.
//
// Blocks until the program has been executed or has failed to be (a fork and an exec): any thread.

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace wren::ui {

/// Starts `program` with `arguments` (an argument vector, no shell). True once it runs; then `pid`,
/// when given, is its process id. False when it could not be started (not found, not executable).
bool launchDetached(const QString& program, const QStringList& arguments, qint64* pid = nullptr);

}  // namespace wren::ui
