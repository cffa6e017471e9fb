#pragma once

#include <QString>

// The X server's own view of its windows, through xwininfo.
namespace XWindowTree
{
// The id of a window whose name is exactly `name`, or empty when there is none.
QString find(const QString& name);
// True when the window with that id is mapped and all its ancestors are.
bool isViewable(const QString& id);
} // namespace XWindowTree
