/*
 * Prints every error type to standard error through a Report override. The types that hold just a
 * message share ReportMessage, while the range errors first assemble their text and numbers in a
 * string stream, so each report reaches Put as one piece. Report is virtual, so a handler that
 * catches a base by reference still gets the numbers of a range error.
 */
#include "mle/Errors.h"

#include <iostream>
#include <sstream>
#include <string>

#include "mle/Text.h"

namespace MLE {

namespace {
// The message must not be null, because it is appended to a std::string. The leading newline
// starts the report on a fresh line.
void ReportMessage(const char* prefix, const char* message)
{
    Put(std::cerr, std::string("\n") + prefix + message + "\n");
}
} // namespace

void MatrixError::Report() const { ReportMessage("MatrixError: ", message); }
void VectorError::Report() const { ReportMessage("VectorError: ", message); }
void SMatrixError::Report() const { ReportMessage("SMatrixError: ", message); }
void RaMatrixError::Report() const { ReportMessage("RaMatrixError: ", message); }
void DepotError::Report() const { ReportMessage("DepotError: ", message); }
void PersistError::Report() const { ReportMessage("PersistError: ", message); }
void DStringError::Report() const { ReportMessage("DStringError: ", message); }
void DistribError::Report() const { ReportMessage("DistribError: ", message); }
void RandomError::Report() const { ReportMessage("RandomError: ", message); }
void ModelError::Report() const { ReportMessage("ModelError: ", message); }
void RegFileError::Report() const { ReportMessage("RegFileError: ", message); }

// Keeps the base type's prefix, so only the second line tells a range error from a plain
// MatrixError.
void MatrixRangeError::Report() const
{
    std::ostringstream os;
    os << '\n' << "MatrixError: " << message << '\n'
       << "x=" << x << "  Rows=" << Rows << "  y=" << y << "  Cols=" << Cols << '\n';
    Put(std::cerr, os.str());
}

void VectorRangeError::Report() const
{
    std::ostringstream os;
    os << '\n' << "VectorError: " << message << '\n' << "x=" << x << " Dim=" << Dim << '\n';
    Put(std::cerr, os.str());
}

void SMatrixRangeError::Report() const
{
    std::ostringstream os;
    os << '\n' << "SMatrixError: " << message << '\n' << "x=" << x << " Dim=" << Dim << '\n';
    Put(std::cerr, os.str());
}

// A dimension of 0 where at least 1 is needed prints "Value 0, Bound 1 : " and then the message.
void RangeError::Report() const
{
    std::ostringstream os;
    os << '\n' << "RangeError: " << "Value " << Value << ", " << "Bound " << Bound << " : " << message << '\n';
    Put(std::cerr, os.str());
}

} // namespace MLE
