#pragma once
// Common base of the layer and grid writers (shapefiles, the text layer
// formats, grids). It has no data; writers are deleted through it.
class COutputFile {
public:
    COutputFile() = default;
    virtual ~COutputFile() = default;
    COutputFile(const COutputFile&) = delete;
    COutputFile& operator=(const COutputFile&) = delete;
};
