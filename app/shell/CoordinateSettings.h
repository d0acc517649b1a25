#pragma once
// The measurement settings that the main dialog owns and the data-setup pages
// show and change: the coordinate-system index (0 spherical, 1 projected,
// 2 directions, as the pages' radio buttons stand) and the data-unit index
// (0 degrees, 1 feet, 2 metres, 3 miles, 4 kilometres, 5 nautical miles).
// Read and written on the user-interface thread.
class CCoordinateSettings {
public:
    virtual ~CCoordinateSettings() = default;
    virtual int GetCoordinateIndex() const = 0;
    virtual void SetCoordinateIndex(int index) = 0;
    virtual int GetDataUnitIndex() const = 0;
    virtual void SetDataUnitIndex(int index) = 0;
};

// The settings kept in the object itself (pages shown by other dialogs, tests).
class CCoordinateValues : public CCoordinateSettings {
public:
    CCoordinateValues(int coordinate = 0, int unit = 0) : m_coordinate(coordinate), m_unit(unit) {}
    int GetCoordinateIndex() const override { return m_coordinate; }
    void SetCoordinateIndex(int index) override { m_coordinate = index; }
    int GetDataUnitIndex() const override { return m_unit; }
    void SetDataUnitIndex(int index) override { m_unit = index; }

private:
    int m_coordinate;
    int m_unit;
};
