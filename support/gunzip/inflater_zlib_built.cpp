/*
 * This build's choice: MakeInflater always returns the zlib inflater.
 */
#include "support/gunzip/inflater.h"

namespace vexmor {

std::unique_ptr<Inflater> MakeInflater() { return MakeZlibInflater(); }

}  // namespace vexmor
