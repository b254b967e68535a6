// The window's font families, mapped to installed faces where they are missing.
#pragma once

namespace app {

// Maps the window's font families to installed ones where they are missing ("宋体", Tahoma).
void InstallFontSubstitutions();

} // namespace app
