#pragma once

class QTemporaryDir;

// Points the per-user directories (XDG runtime, config, data, state) of this process and the
// programs it starts into dir, so that a benchmark never touches the real user's sockets,
// registry or logs.
void pointXdgDirectoriesAt(const QTemporaryDir& dir);
