#pragma once
// Registry tweaks page logic.
