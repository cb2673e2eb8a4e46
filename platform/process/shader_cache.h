// The GL driver's shader cache, on where it can work and quiet where it
// cannot. Mesa keeps its compiled shaders in MESA_SHADER_CACHE_DIR, else
// $XDG_CACHE_HOME/mesa_shader_cache, else ~/.cache/mesa_shader_cache (the
// home of the user's passwd entry), making the last folder itself; where
// the first two are set but cannot be made (read-only, or a parent that
// is missing), it writes "Failed to create ... for shader cache" on stderr
// and does without. The program checks those two itself and, where the
// cache could not be made, turns it off before the driver starts, so the
// driver has nothing to say; a home without a cache folder is left to
// Mesa, which is silent there. A user who set MESA_SHADER_CACHE_DISABLE
// keeps their own choice.
//
// Limits: the check is of the folders' permissions for this process
// (access(2)); a cache that fills or fails later is Mesa's. Depends on:
// the environment, the C library.
#pragma once

namespace tolvane::platform::process {

// Call once, on the main thread, before any thread starts.
void QuietUnusableShaderCache();

}  // namespace tolvane::platform::process
