#include "DisplayBackend.h"

namespace BPrivate {

// Stands in until the GTK backend is built into the kit; that file then
// defines this function in place of this one.
DisplayBackend*
create_desktop_backend()
{
	return nullptr;
}

}  // namespace BPrivate
