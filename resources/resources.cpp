// Anchor of the embedded-files library: the Qt resources are attached to this target.
#include <QtCore/QtGlobal>

namespace focuvia {
// Forces the resource objects of this static library into every program that links it.
int embeddedResourcesAnchor() { return 1; }
}  // namespace focuvia
