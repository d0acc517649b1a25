// Errors, range-tested access, Matrix and its views, Vector.
// Reference values: tools/verify/mle_algebra_reference.py (numpy, scipy).
#include <sstream>

#include "TestSupport.h"

using namespace MLE;
using namespace MLETest;

namespace {

// Text expected from the const and non-const at of Matrix alike. The operations that fail through
// at report it too, such as building a Vector from a row that does not exist. It is a plain
// pointer, so the tables join it to a std::string prefix; two char pointers cannot be added.
const char* const MatAt = "double& Matrix::at(size_t x, size_t y) : array range error";

// Fixes the exact report of each error type, leading and trailing newlines included. The range
// errors add a second line with the index and the limits.
TEST(MleErrors, ReportTexts)
{
    // Each row holds a label, a callable that produces the report, and the expected text. The last
    // rows fix argument order: MatrixRangeError("m", 3, 2, 1, 3) must print x=3, Rows=2, y=1,
    // Cols=3, and SMatrixRangeError("m", 4, 1, 3) prints only 4 and 3. Three of the range errors
    // are requested through their base type and must still show the extra line.
    CheckErrorTable({
        {"MatrixError", [] { return ReportOf<MatrixError>([] { throw MatrixError("m"); }); }, "\nMatrixError: m\n"},
        {"VectorError", [] { return ReportOf<VectorError>([] { throw VectorError("m"); }); }, "\nVectorError: m\n"},
        {"SMatrixError", [] { return ReportOf<SMatrixError>([] { throw SMatrixError("m"); }); }, "\nSMatrixError: m\n"},
        {"RaMatrixError", [] { return ReportOf<RaMatrixError>([] { throw RaMatrixError("m"); }); },
         "\nRaMatrixError: m\n"},
        {"DepotError", [] { return ReportOf<DepotError>([] { throw DepotError("m"); }); }, "\nDepotError: m\n"},
        {"PersistError", [] { return ReportOf<PersistError>([] { throw PersistError("m"); }); }, "\nPersistError: m\n"},
        {"DStringError", [] { return ReportOf<DStringError>([] { throw DStringError("m"); }); }, "\nDStringError: m\n"},
        {"DistribError", [] { return ReportOf<DistribError>([] { throw DistribError("m"); }); }, "\nDistribError: m\n"},
        {"RandomError", [] { return ReportOf<RandomError>([] { throw RandomError("m"); }); }, "\nRandomError: m\n"},
        {"ModelError", [] { return ReportOf<ModelError>([] { throw ModelError("m"); }); }, "\nModelError: m\n"},
        {"RegFileError", [] { return ReportOf<RegFileError>([] { throw RegFileError("m"); }); }, "\nRegFileError: m\n"},
        {"MatrixRangeError", [] { return ReportOf<MatrixError>([] { throw MatrixRangeError("m", 3, 2, 1, 3); }); },
         "\nMatrixError: m\nx=3  Rows=2  y=1  Cols=3\n"},
        {"VectorRangeError", [] { return ReportOf<VectorError>([] { throw VectorRangeError("m", 0, 4); }); },
         "\nVectorError: m\nx=0 Dim=4\n"},
        {"SMatrixRangeError", [] { return ReportOf<SMatrixError>([] { throw SMatrixRangeError("m", 4, 1, 3); }); },
         "\nSMatrixError: m\nx=4 Dim=3\n"},
        {"RangeError", [] { return ReportOf<RangeError>([] { throw RangeError(-2, 7, "m"); }); },
         "\nRangeError: Value -2, Bound 7 : m\n"},
    });
}

// A zero dimension raises a RangeError. The test catches it by the common base, recovers the
// concrete type and checks that a copy carries the same data.
TEST(MleErrors, CaughtAsBaseAndCopied)
{
    // The handler takes a const reference, so the thrown object keeps its dynamic type. Catching
    // by value would slice it and the dynamic_cast below would yield null.
    try {
        Vector v(0);
        // Reached only when the constructor accepts dimension 0; without it, a missing throw would
        // let the test pass with nothing checked.
        FAIL();
    } catch (const BaseError& e) {
        const RangeError* r = dynamic_cast<const RangeError*>(&e);
        // ASSERT rather than EXPECT, because the test has to stop here on null: the next line
        // dereferences r.
        ASSERT_NE(r, nullptr);
        RangeError copy(*r);
        // Value is the rejected argument and Bound the limit it broke, here 0 against the smallest
        // allowed dimension 1.
        EXPECT_EQ(copy.Value, 0);
        EXPECT_EQ(copy.Bound, 1);
        EXPECT_STREQ(copy.message, "Vector(size_t aDim), (aDim < 1)");
    }
}

// Indices are one-based, so both 0 and size + 1 must be refused. Const and non-const overloads
// have separate rows because their texts can differ: Matrix::val and SMatrix::at name the const
// signature, while Vector::at, Matrix::at and FltMatrix::val share one text.
TEST(MleAccess, RangeTestedAccessTable)
{
    // RaMatrix has two distinct failures. An element with x > y + 1 lies below the subdiagonal:
    // (4,2) gives 4 > 3 and (3,1) gives 3 > 2. An index outside 1..Dim is reported differently:
    // (1,0) is not below the subdiagonal, since 1 = 0 + 1, yet column 0 does not exist. ViewRow
    // raises a plain MatrixError, so its report has no index line.
    CheckErrorTable({
        {"Vector::at 0", [] { return ReportOf<VectorRangeError>([] { Vector v(3); v.at(0) = 1; }); },
         "\nVectorError: double& Vector::at(size_t x) : array range error\nx=0 Dim=3\n"},
        {"Vector::at const 4",
         [] { return ReportOf<VectorRangeError>([] { const Vector v(3); (void)v.at(4); }); },
         "\nVectorError: double& Vector::at(size_t x) : array range error\nx=4 Dim=3\n"},
        {"Vector::val 4", [] { return ReportOf<VectorRangeError>([] { Vector v(3); v.val(4) = 1; }); },
         "\nVectorError: double& Vector::val(size_t x) : array range error\nx=4 Dim=3\n"},
        {"Matrix::at (3,1) of 2x3",
         [] { return ReportOf<MatrixRangeError>([] { Matrix m(2, 3); m.at(3, 1) = 0; }); },
         std::string("\nMatrixError: ") + MatAt + "\nx=3  Rows=2  y=1  Cols=3\n"},
        {"Matrix::at const (1,4)",
         [] { return ReportOf<MatrixRangeError>([] { const Matrix m(2, 3); (void)m.at(1, 4); }); },
         std::string("\nMatrixError: ") + MatAt + "\nx=1  Rows=2  y=4  Cols=3\n"},
        {"Matrix::val (0,1)", [] { return ReportOf<MatrixRangeError>([] { Matrix m(2, 3); m.val(0, 1) = 0; }); },
         "\nMatrixError: double& Matrix::val(size_t x, size_t y) : array range error\nx=0  Rows=2  y=1  Cols=3\n"},
        {"Matrix::val const (2,4)",
         [] { return ReportOf<MatrixRangeError>([] { const Matrix m(2, 3); (void)m.val(2, 4); }); },
         "\nMatrixError: double Matrix::val(size_t x, size_t y) const : array range error\nx=2  Rows=2  y=4  Cols=3\n"},
        {"Matrix::ViewRow 3", [] { return ReportOf<MatrixError>([] { Matrix m(2, 3); m.ViewRow(3); }); },
         "\nMatrixError: SliceIter<double> Matrix::ViewRow (size_t i); i out of range\n"},
        {"SMatrix::at (4,1)", [] { return ReportOf<SMatrixRangeError>([] { SMatrix s(3); s.at(4, 1) = 0; }); },
         "\nSMatrixError: double& SMatrix::at(size_t x, size_t y) : array range error\nx=4 Dim=3\n"},
        {"SMatrix::at const (1,0)",
         [] { return ReportOf<SMatrixRangeError>([] { const SMatrix s(3); (void)s.at(1, 0); }); },
         "\nSMatrixError: double SMatrix::at(size_t x, size_t y) const : array range error\nx=1 Dim=3\n"},
        {"FltMatrix::val (3,1)", [] { return ReportOf<MatrixError>([] { FltMatrix f(2, 2); f.val(3, 1) = 0; }); },
         "\nMatrixError: float& FltMatrix::val(size_t x, size_t y); range error\n"},
        {"FltMatrix::val const (1,0)",
         [] { return ReportOf<MatrixError>([] { const FltMatrix f(2, 2); (void)f.val(1, 0); }); },
         "\nMatrixError: float& FltMatrix::val(size_t x, size_t y); range error\n"},
        {"RaMatrix::at (4,2)", [] { return ReportOf<RaMatrixError>([] { RaMatrix r(4); r.at(4, 2) = 0; }); },
         "\nRaMatrixError: trying to access elements below the subdiagonal\n"},
        {"RaMatrix::at (3,1)", [] { return ReportOf<RaMatrixError>([] { const RaMatrix r(3); (void)r.at(3, 1); }); },
         "\nRaMatrixError: trying to access elements below the subdiagonal\n"},
        // Upper limits are tested too, so nothing reads outside the storage.
        {"RaMatrix::at (1,0)", [] { return ReportOf<RaMatrixError>([] { RaMatrix r(3); r.at(1, 0) = 0; }); },
         "\nRaMatrixError: RaMatrix::at : index outside 1..Dim\n"},
        {"RaMatrix::at (4,4) of 3", [] { return ReportOf<RaMatrixError>([] { RaMatrix r(3); r.at(4, 4) = 0; }); },
         "\nRaMatrixError: RaMatrix::at : index outside 1..Dim\n"},
        {"RaMatrix::at (1,4) of 3", [] { return ReportOf<RaMatrixError>([] { RaMatrix r(3); r.at(1, 4) = 0; }); },
         "\nRaMatrixError: RaMatrix::at : index outside 1..Dim\n"},
    });
}

// The counterpart of the error table: legal one-based indices reach the right element in each
// storage scheme.
TEST(MleAccess, ValidAccess)
{
    Matrix m(2, 3, "1 2 3 4 5 6");
    // Init strings fill row by row, so (2,3) is the sixth number, and (2,1) on the next line is
    // number (2-1)*3 + 1 = 4.
    EXPECT_EQ(m.at(2, 3), 6.0);
    // The cast selects the const overload of val; on a non-const m the other one would be called.
    EXPECT_EQ(static_cast<const Matrix&>(m).val(2, 1), 4.0);
    SMatrix s(3);
    // A symmetric matrix treats (x,y) and (y,x) as one element. One write goes in below the
    // diagonal and the other above it, so both directions of the mapping are tested.
    s.at(3, 2) = 7.0;
    EXPECT_EQ(s.at(2, 3), 7.0);
    s.at(1, 3) = 5.0;
    EXPECT_EQ(s.at(3, 1), 5.0);
    RaMatrix r(4);
    // With x = y + 1, (4,3) lies exactly on the subdiagonal, the lowest position RaMatrix accepts.
    r.at(4, 3) = 2.5;
    EXPECT_EQ(r.at(4, 3), 2.5);
}

// Each constructor and Resize must refuse an empty shape under its own signature. Matrix(0, 0)
// reports aRows, which fixes that rows are tested before columns.
TEST(MleMatrix, ConstructionErrors)
{
    // The rows that need it capture this by value, so every callable owns a copy. The inner lambda
    // may then capture by reference, as it runs while the outer one is still active.
    auto valarray6 = std::valarray<double>(6);
    // For the valarray size row, Value is Rows*Cols = 4 and Bound the 6 elements supplied. For the
    // string rows, Bound 3 equals the number of characters in "1 2", not its two numbers. So 3x3
    // fails with 9 > 3 and 2x2 with 4 > 3.
    CheckErrorTable({
        {"rows 0", [] { return ReportOf<RangeError>([] { Matrix m(0, 0); }); },
         "\nRangeError: Value 0, Bound 1 : Matrix(size_t aRows, size_t aCols),(aRows < 1)\n"},
        {"cols 0", [] { return ReportOf<RangeError>([] { Matrix m(2, 0); }); },
         "\nRangeError: Value 0, Bound 1 : Matrix(size_t aRows, size_t aCols),(aCols < 1)\n"},
        {"init val rows 0", [] { return ReportOf<RangeError>([] { Matrix m(0, 1, 2.0); }); },
         "\nRangeError: Value 0, Bound 1 : Matrix(size_t aRows, size_t aCols, const double InitVal),(aRows < 1)\n"},
        {"init val cols 0", [] { return ReportOf<RangeError>([] { Matrix m(1, 0, 2.0); }); },
         "\nRangeError: Value 0, Bound 1 : Matrix(size_t aRows, size_t aCols, const double InitVal),(aCols < 1)\n"},
        {"valarray rows 0", [valarray6] { return ReportOf<RangeError>([&] { Matrix m(0, 3, valarray6); }); },
         "\nRangeError: Value 0, Bound 1 : Matrix(size_t aRows, size_t aCols, const std::valarray& av),(aRows < 1)\n"},
        {"valarray size", [valarray6] { return ReportOf<RangeError>([&] { Matrix m(2, 2, valarray6); }); },
         "\nRangeError: Value 4, Bound 6 : Matrix(size_t aRows, size_t aCols, const std::valarray& av),aRows*aCols != "
         "v.size()\n"},
        {"string rows 0", [] { return ReportOf<RangeError>([] { Matrix m(0, 2, "1 2"); }); },
         "\nRangeError: Value 0, Bound 1 : Matrix(size_t aRows, size_t aCols, const char *InitStr),(aRows < 1)\n"},
        {"string cols 0", [] { return ReportOf<RangeError>([] { Matrix m(1, 0, "1 2"); }); },
         "\nRangeError: Value 0, Bound 1 : Matrix(size_t aRows, size_t aCols, const char *InitStr),(aCols < 1)\n"},
        {"string 3x3 of '1 2'", [] { return ReportOf<RangeError>([] { Matrix m(3, 3, "1 2"); }); },
         "\nRangeError: Value 9, Bound 3 : Matrix(size_t aRows, size_t aCols, const std::string "
         "Init),(Rows*Cols > Vec.size())\n"},
        {"string 2x2 of '1 2'", [] { return ReportOf<RangeError>([] { Matrix m(2, 2, "1 2"); }); },
         "\nRangeError: Value 4, Bound 3 : Matrix(size_t aRows, size_t aCols, const std::string "
         "Init),(Rows*Cols > Vec.size())\n"},
        {"resize rows 0", [] { return ReportOf<RangeError>([] { Matrix m(1, 1); m.Resize(0, 1); }); },
         "\nRangeError: Value 0, Bound 1 : Matrix::Resize(size_t aRows, size_t aCols),(aRows < 1)\n"},
        {"resize cols 0", [] { return ReportOf<RangeError>([] { Matrix m(1, 1); m.Resize(1, 0); }); },
         "\nRangeError: Value 0, Bound 1 : Matrix::Resize(size_t aRows, size_t aCols),(aCols < 1)\n"},
    });
}

// Shows how text becomes elements: numbers are read in row order, reading ends at the first thing
// that is not a number, and elements not reached stay 0.
TEST(MleMatrix, InitStrings)
{
    struct Case {
        size_t rows, cols;
        const char* init;
        std::vector<double> expected;
    };
    // In "1,2,3,4" the first comma ends reading, leaving {1, 0, 0, 0}; the 2x2 shape is still
    // accepted although only one number was read. In the next case x ends it, so the 9 is never
    // used. Numbers beyond Rows*Cols are ignored, as the 1x2 case shows.
    const std::vector<Case> cases = {
        {2, 3, "1 2 3 4 5 6", {1, 2, 3, 4, 5, 6}},
        {2, 2, "1 2 3 4", {1, 2, 3, 4}},
        {2, 2, "1,2,3,4", {1, 0, 0, 0}},
        {2, 2, "-1.5e1 .25 x 9", {-15, 0.25, 0, 0}},
        {1, 2, "1 2 3 4 5", {1, 2}},
    };
    for (const Case& c : cases) {
        // The explicit std::string picks that overload directly, whereas the other tests pass
        // literals.
        Matrix m(c.rows, c.cols, std::string(c.init));
        ExpectNear(m, c.expected, 0, c.init);
    }
    // Vector follows the same rule: "1 2" is three characters long, so dimension 3 is accepted
    // with a trailing 0, while dimension 4 is refused below.
    Vector v(3, "1 2");
    ExpectNear(v, {1, 2, 0}, 0, "vector init");
    EXPECT_EQ(ReportOf<RangeError>([] { Vector w(4, "1 2"); }),
              "\nRangeError: Value 4, Bound 3 : Vector(size_t aDim, const std::string& Init),(GetDim() > Vec.size())\n");
}

// Covers the operations that change or depend on shape, with tolerance 0 because the small
// integers and halves used here are exact in double.
TEST(MleMatrix, ShapeOperations)
{
    Matrix m(2, 3, "1 2 3 4 5 6");
    Matrix r = m;
    // Resize keeps the sequence of stored values, not their positions. The same six values are cut
    // into rows of two, so the 6 moves from (2,3) to (3,2).
    r.Resize(3, 2);
    ExpectNear(r, {1, 2, 3, 4, 5, 6}, 0, "resize 3x2");
    EXPECT_EQ(r.at(3, 2), 6.0);
    Matrix w = m;
    // Growing the row length shifts elements as well: the 4 that was at (2,1) ends up at (1,4),
    // and only the two new places at the end are 0.
    w.Resize(2, 4);
    ExpectNear(w, {1, 2, 3, 4, 5, 6, 0, 0}, 0, "resize 2x4");
    ExpectNear(m.Transpose(), {1, 4, 2, 5, 3, 6}, 0, "transpose");
    // The refused call has to leave m as it was, because CrossProduct below still expects the
    // original values.
    EXPECT_EQ(ReportOf<MatrixError>([&] { m.SetDiag(1); }), "\nMatrixError: SetDiag: matrix is not square\n");
    Matrix q(2, 2, "1 2 3 4");
    q.SetDiag(9);
    ExpectNear(q, {9, 2, 3, 9}, 0, "SetDiag");
    // Assigning a double fills the existing elements; it does not turn the matrix into a 1x1.
    q = 0.5;
    ExpectNear(q, {0.5, 0.5, 0.5, 0.5}, 0, "assign double");
    // CrossProduct is the transpose of m times m, a 3x3 symmetric result. Element (1,1) is 1*1 +
    // 4*4 = 17 and (1,2) is 1*2 + 4*5 = 22. It is converted to a Matrix so that all nine elements
    // can be listed.
    SMatrix xtx = m.CrossProduct();
    ExpectNear(Matrix(xtx), {17, 22, 27, 22, 29, 36, 27, 36, 45}, 0, "XtX");
    // Assignment from a matrix of another shape replaces the shape.
    q = m;
    // q was 2x2 before the assignment, so 3 columns can come only from m.
    EXPECT_EQ(q.GetRows(), 2u);
    EXPECT_EQ(q.GetCols(), 3u);
    ExpectNear(Matrix(Sym(2, {1, 2, 2, 3})), {1, 2, 2, 3}, 0, "from SMatrix");
}

// Dense products are compared with fixed numbers. Symmetric ones are compared with the same
// product on the expanded matrix, so an error in the symmetric storage shows up as a difference.
TEST(MleMatrix, ProductsAgainstNumpy)
{
    const Matrix A = Mat(3, 3, {4, -2, 1, 3, 6, -4, 2, 1, 8});
    const Matrix B = Mat(3, 2, {1, 2, 0, 1, 5, -1});
    const Vector v = Vec({1.5, -2.0, 0.25});
    // For instance (1,1) is 4*1 + (-2)*0 + 1*5 = 9.
    ExpectNear(A * B, {9.0, 5.0, -17.0, 16.0, 42.0, -3.0}, 1e-15, "A*B");
    ExpectNear(A * v, {10.25, -8.5, 3.0}, 1e-15, "A*v");
    // Here v acts as a row vector: the first element is 1.5*4 - 2*3 + 0.25*2 = 0.5, using column 1
    // of A, where A * v uses row 1.
    ExpectNear(v * A, {0.5, -14.75, 11.5}, 1e-15, "v*A");
    const SMatrix S = Sym(3, {2, 1, 0, 1, 3, -1, 0, -1, 4});
    // The dense twin of S. The symmetric operators below must agree with ordinary multiplication
    // by it.
    const Matrix full(S);
    // Copies the elements out in row order. The argument is often a temporary, so the values have
    // to be copied before it is destroyed; keeping the Data pointer would leave it dangling.
    auto list = [](const Matrix& m) { return std::vector<double>(m.Data(), m.Data() + m.GetRows() * m.GetCols()); };
    auto vlist = [](const Vector& w) { return std::vector<double>(w.Data(), w.Data() + w.GetDim()); };
    ExpectNear(A * S, list(A * full), 1e-15, "A*S");
    ExpectNear(S * B, list(full * B), 1e-15, "S*B");
    ExpectNear(S * S, list(full * full), 1e-15, "S*S");
    ExpectNear(S * v, vlist(full * v), 1e-15, "S*v");
    // Compared with full * v, not v * full: for a symmetric matrix both give the same numbers.
    ExpectNear(v * S, vlist(full * v), 1e-15, "v*S");
    ExpectNear(A + A, {8, -4, 2, 6, 12, -8, 4, 2, 16}, 0, "A+A");
    ExpectNear(A - A * 2.0, {-4, 2, -1, -3, -6, 4, -2, -1, -8}, 0, "A-2A");
    ExpectNear(-B, {-1, -2, 0, -1, -5, 1}, 0, "-B");
    ExpectNear(2.0 * B + 1.0, {3, 5, 1, 3, 11, -1}, 0, "2B+1");
    ExpectNear((B - 1.0) / 2.0, {0, 0.5, -0.5, 0, 2, -1}, 0, "(B-1)/2");
    // Each step is undone by the next, so C must come back to B. The tolerance leaves room for
    // rounding in the multiply and divide by 3.
    Matrix C = B;
    C += B;
    C -= B;
    C *= 3.0;
    C /= 3.0;
    C += 1.0;
    C -= 1.0;
    ExpectNear(C, {1, 2, 0, 1, 5, -1}, 1e-15, "in place");
    ExpectNear(exp(Mat(1, 2, {0, 1})), {1, std::exp(1.0)}, 1e-15, "exp");
    ExpectNear(log(Mat(1, 2, {1, std::exp(2.0)})), {0, 2}, 1e-15, "log");
    ExpectNear(B.apply([](const double& x) { return x * x; }), {1, 4, 0, 1, 25, 1}, 0, "apply");
    Matrix D = B;
    // In-place division by zero does not throw, unlike operator/, which raises a MatrixError. The
    // elements follow floating-point rules: 1/0 at (1,1) gives infinity and 0/0 at (2,1) gives
    // NaN.
    D /= 0.0;
    EXPECT_TRUE(std::isinf(D.at(1, 1)));
    EXPECT_TRUE(std::isnan(D.at(2, 1)));
}

// Shapes that do not fit, zero divisors and singular systems must raise MatrixError with a text
// that names the operation.
TEST(MleMatrix, ConformityErrors)
{
    // With A 2x3 and the others of size 2, each product with A on the left meets 3 columns against
    // 2 rows. The objects are const, so rows that test a modifying call work on a copy, and no row
    // can affect a later one.
    const Matrix A(2, 3), B(2, 2);
    const Vector v(2);
    const SMatrix S(2);
    // The two singular cases differ: in {1, 2, 1, 2} the second row vanishes during elimination,
    // while Matrix(3, 3) starts out as all zeros and offers no pivot at all. The latter goes
    // through Inverse, which reports the failure under the GaussJord name.
    CheckErrorTable({
        {"A*B", [&] { return ReportOf<MatrixError>([&] { (void)(A * A); }); },
         "\nMatrixError: matrices in multiply do not conform \n"},
        {"A*S", [&] { return ReportOf<MatrixError>([&] { (void)(A * S); }); },
         "\nMatrixError: SMatrices in multiply do not conform \n"},
        {"A*v", [&] { return ReportOf<MatrixError>([&] { (void)(A * v); }); },
         "\nMatrixError: Matrix X and Vector V in X*V do not conform\n"},
        {"A+=B", [&] { return ReportOf<MatrixError>([&] { Matrix c(A); c += B; }); },
         "\nMatrixError: matrices in += do not conform \n"},
        {"A-=B", [&] { return ReportOf<MatrixError>([&] { Matrix c(A); c -= B; }); },
         "\nMatrixError: matrices in -= do not conform \n"},
        {"A+B", [&] { return ReportOf<MatrixError>([&] { (void)(A + B); }); },
         "\nMatrixError: matrices in + do not conform \n"},
        {"A-B", [&] { return ReportOf<MatrixError>([&] { (void)(A - B); }); },
         "\nMatrixError: matrices in - do not conform \n"},
        {"A/0", [&] { return ReportOf<MatrixError>([&] { (void)(A / 0.0); }); },
         "\nMatrixError: cannot devide Matrix by 0\n"},
        {"RowSwap", [&] { return ReportOf<MatrixError>([&] { Matrix c(A); c.RowSwap(1, 3); }); },
         "\nMatrixError: RowSwap: row dimension out of bounds\n"},
        {"ColSwap bound is Rows", [&] { return ReportOf<MatrixError>([&] { Matrix c(A); c.ColSwap(1, 3); }); },
         "\nMatrixError: ColSwap: row dimension out of bounds\n"},
        {"ColSwap beyond Cols", [&] { return ReportOf<MatrixRangeError>([&] { Matrix c(3, 2); c.ColSwap(1, 3); }); },
         std::string("\nMatrixError: ") + MatAt + "\nx=1  Rows=3  y=3  Cols=2\n"},
        {"GaussJord B rows", [&] { return ReportOf<MatrixError>([&] { Matrix c(B), d(3, 1); c.GaussJord(d, true, true); }); },
         "\nMatrixError: GaussJord: arguments do not conform\n"},
        {"GaussJord not square", [&] { return ReportOf<MatrixError>([&] { Matrix c(A); c.GaussJord(true); }); },
         "\nMatrixError: GaussJord: coeff matrix is not square\n"},
        {"GaussJord equal rows", [&] { return ReportOf<MatrixError>([&] { Mat(2, 2, {1, 2, 1, 2}).GaussJord(true); }); },
         "\nMatrixError: GaussJord: matrix is singular\n"},
        {"GaussJord zero", [&] { return ReportOf<MatrixError>([&] { Matrix(3, 3).Inverse(); }); },
         "\nMatrixError: GaussJord: matrix is singular\n"},
    });
}

// GaussJord works in place: the matrix becomes its inverse, the right-hand side becomes the
// solution, and the determinant is returned on request.
TEST(MleMatrix, GaussJordAgainstNumpy)
{
    Matrix A = Mat(3, 3, {4, -2, 1, 3, 6, -4, 2, 1, 8});
    // Keeps the original, since A is overwritten by the next call and the later checks need the
    // same input again.
    const Matrix A0 = A;
    Matrix B = Mat(3, 2, {1, 2, 0, 1, 5, -1});
    const double det = A.GaussJord(B, true, true);
    // By hand the determinant is 4*(6*8 + 4*1) + 2*(3*8 + 4*2) + 1*(3*1 - 6*2) = 208 + 64 - 9 =
    // 263. The reference differs only by rounding, hence the 1e-12.
    EXPECT_NEAR(det, 262.99999999999983, 1e-12);
    ExpectNear(A,
               {0.19771863117870722, 0.06463878326996197, 0.007604562737642592, -0.12167300380228137,
                0.11406844106463879, 0.07224334600760458, -0.034220532319391636, -0.030418250950570346,
                0.1140684410646388},
               1e-14, "inv(A)");
    // B now holds the solution X of A * X = B, one column for each right-hand side.
    ExpectNear(B,
               {0.23574144486692017, 0.4524714828897338, 0.23954372623574147, -0.20152091254752852,
                0.5361216730038023, -0.2129277566539924},
               1e-14, "solve(A,B)");
    // Without Det the result is 1; Inverse leaves the original alone.
    Matrix A2 = A0;
    EXPECT_EQ(A2.GaussJord(false), 1.0);
    const Matrix Ai = A0.Inverse();
    EXPECT_EQ(A0.at(1, 1), 4.0);
    // Tolerance 0 demands that Inverse give exactly the values of GaussJord(false), not merely
    // close ones.
    ExpectNear(Ai, std::vector<double>(A2.Data(), A2.Data() + 9), 0, "Inverse");
    // A matrix that needs row exchanges (zero leading pivot).
    Matrix C = Mat(4, 4, {0, 2, 1, 3, 1, 1, 0, 2, 4, -1, 2, 0.5, 2, 3, -1, 1});
    // Dividing by the leading 0 is impossible, so a correct result proves that rows were exchanged
    // and that the exchange was undone in the inverse.
    EXPECT_NEAR(C.GaussJord(true), 40.500000000000014, 1e-12);
    ExpectNear(C,
               {-0.1851851851851852, 0.18518518518518517, 0.14814814814814814, 0.11111111111111112,
                0.33333333333333337, -0.6666666666666667, 0.0, 0.33333333333333337, 0.5555555555555556,
                -0.888888888888889, 0.2222222222222222, 0.0, -0.07407407407407404, 0.7407407407407407,
                -0.07407407407407407, -0.2222222222222222},
               1e-14, "inv(C)");
    // The permutation matrix: one row exchange, determinant -1, its own inverse.
    Matrix P = Mat(2, 2, {0, 1, 1, 0});
    // Exact comparison is possible as only 0 and 1 take part. The sign shows that a row exchange
    // is counted in the determinant.
    EXPECT_EQ(P.GaussJord(true), -1.0);
    ExpectNear(P, {0, 1, 1, 0}, 0, "permutation");
}

// Swaps use one-based indices and act in place. The column swap works on the rows already
// exchanged, so its first row starts from 7 8 9 and becomes 8 7 9.
TEST(MleMatrix, RowAndColSwap)
{
    Matrix m(3, 3, "1 2 3 4 5 6 7 8 9");
    m.RowSwap(1, 3);
    ExpectNear(m, {7, 8, 9, 4, 5, 6, 1, 2, 3}, 0, "RowSwap");
    m.ColSwap(1, 2);
    ExpectNear(m, {8, 7, 9, 5, 4, 6, 2, 1, 3}, 0, "ColSwap");
}

// Tests copying selected columns of a float buffer into a Matrix or Vector, with and without a
// leading column of ones.
TEST(MleMatrix, ReadBuff)
{
    FltMatrix buff(3, 3);
    for (size_t i = 1; i <= 3; ++i)
        for (size_t j = 1; j <= 3; ++j)
            buff.val(i, j) = static_cast<float>(10 * i + j) + 0.1f;
    Matrix x(4, 3, -1.0);
    // Column 1 is set to 1, and the listed buffer columns 3 and 1 follow in that order. Only the
    // first 2 rows are written; rows 3 and 4 keep their -1.
    x.ReadBuffOnes(buff, {3, 1}, 2);
    // The expected values are float literals because the buffer stores floats. Widened to double,
    // 13.1f is not equal to 13.1, and the comparison is exact.
    ExpectNear(x, {1, 13.1f, 11.1f, 1, 23.1f, 21.1f, -1, -1, -1, -1, -1, -1}, 0, "ReadBuffOnes");
    Matrix y(3, 2, -1.0);
    // A column may be listed twice; each entry fills its own target column.
    y.ReadBuffNoOnes(buff, {2, 2}, 3);
    ExpectNear(y, {12.1f, 12.1f, 22.1f, 22.1f, 32.1f, 32.1f}, 0, "ReadBuffNoOnes");
    Matrix z(2, 2, -1.0);
    // With no rows to copy, even column 5 of a three-column buffer raises no error, so the column
    // test belongs to the copying itself.
    z.ReadBuffOnes(buff, {5}, 0);
    ExpectNear(z, {-1, -1, -1, -1}, 0, "RowsData 0 writes nothing");
    Vector v(4, -1.0);
    // Only the first listed column is used: the values come from column 2 and the 3 has no effect.
    // The fourth element lies beyond the 3 rows read and keeps its -1.
    v.ReadBuff(buff, {2, 3}, 3);
    ExpectNear(v, {12.1f, 22.1f, 32.1f, -1}, 0, "Vector::ReadBuff");
    // The order of the tests matters in the noones overrun row: y has 3 rows and would also be too
    // small for 4, but the buffer is reported first. The ones column counts towards the width, so
    // {1, 2} needs three columns with it and two without. Column numbers are one-based, so 0 and 4
    // both fail.
    CheckErrorTable({
        {"ones overrun", [&] { return ReportOf<MatrixError>([&] { x.ReadBuffOnes(buff, {1}, 4); }); },
         "\nMatrixError: ReadBuffOnes: RowsData overruns FltMatrix\n"},
        {"ones rows", [&] { return ReportOf<MatrixError>([&] { Matrix m(2, 2); m.ReadBuffOnes(buff, {1}, 3); }); },
         "\nMatrixError: ReadBuffOnes: Matrix has fewer rows than buffer\n"},
        {"ones cols", [&] { return ReportOf<MatrixError>([&] { Matrix m(3, 2); m.ReadBuffOnes(buff, {1, 2}, 3); }); },
         "\nMatrixError: ReadBuffOnes: Matrix has fewer columns than buffer\n"},
        {"ones col 0", [&] { return ReportOf<MatrixError>([&] { Matrix m(3, 2); m.ReadBuffOnes(buff, {0}, 3); }); },
         "\nMatrixError: ReadBuffOnes: var cols overrun FltMatrix\n"},
        {"ones col 4", [&] { return ReportOf<MatrixError>([&] { Matrix m(3, 2); m.ReadBuffOnes(buff, {4}, 3); }); },
         "\nMatrixError: ReadBuffOnes: var cols overrun FltMatrix\n"},
        {"noones overrun", [&] { return ReportOf<MatrixError>([&] { y.ReadBuffNoOnes(buff, {1}, 4); }); },
         "\nMatrixError: ReadBuffNoOnes: RowsData overruns FltMatrix\n"},
        {"noones rows", [&] { return ReportOf<MatrixError>([&] { Matrix m(2, 2); m.ReadBuffNoOnes(buff, {1}, 3); }); },
         "\nMatrixError: ReadBuffNoOnes: Matrix has fewer rows than buffer\n"},
        {"noones cols",
         [&] { return ReportOf<MatrixError>([&] { Matrix m(3, 1); m.ReadBuffNoOnes(buff, {1, 2}, 3); }); },
         "\nMatrixError: ReadBuffNoOnes: Matrix has fewer columns than buffer\n"},
        {"noones col", [&] { return ReportOf<MatrixError>([&] { Matrix m(3, 1); m.ReadBuffNoOnes(buff, {9}, 3); }); },
         "\nMatrixError: ReadBuffNoOnes: var cols overrun FltMatrix\n"},
        {"vector overrun", [&] { return ReportOf<VectorError>([&] { v.ReadBuff(buff, {1}, 4); }); },
         "\nVectorError: ReadBuff: RowsData overruns FltMatrix\n"},
        {"vector small", [&] { return ReportOf<VectorError>([&] { Vector w(2); w.ReadBuff(buff, {1}, 3); }); },
         "\nVectorError: ReadBuff: Vector is two small to hold column\n"},
        {"vector col 0", [&] { return ReportOf<VectorError>([&] { v.ReadBuff(buff, {0}, 3); }); },
         "\nVectorError: ReadBuff: variable col overruns FltMatrix\n"},
        {"vector col 4", [&] { return ReportOf<VectorError>([&] { v.ReadBuff(buff, {4}, 3); }); },
         "\nVectorError: ReadBuff: variable col overruns FltMatrix\n"},
    });
    // A column failure midway keeps the rows copied before it.
    Matrix part(3, 3, -1.0);
    // The shape fits, since 1 + 2 columns are available; only column 7 is missing from the buffer.
    // By then the 1 and the value of column 1 are in row 1, so a caller that catches the error
    // must not expect the old contents.
    EXPECT_THROW(part.ReadBuffOnes(buff, {1, 7}, 2), MatrixError);
    EXPECT_EQ(part.at(1, 1), 1.0);
    EXPECT_EQ(part.at(1, 2), static_cast<double>(11.1f));
}

// A view refers to the elements of its matrix: writing through it changes m, while arithmetic on
// it yields new values.
TEST(MleMatrix, Views)
{
    Matrix m(2, 3, "1 2 3 4 5 6");
    SliceIter row = m.ViewRow(2);
    EXPECT_EQ(row.Size(), 3u);
    // Subscripts on a view are zero-based, unlike at and val: row[1] is the second element of 4 5
    // 6. That is why the view element row below expects [3] to fail on a row of three.
    EXPECT_EQ(row[1], 5.0);
    EXPECT_EQ(row.Curr(), 1u);
    // Assignment copies elements into row 2 of m; it does not attach the view to something else.
    row = Vec({7, 8, 9});
    ExpectNear(m, {1, 2, 3, 7, 8, 9}, 0, "row = v");
    // The steps run 7 8 9, then 8 9 10, then 6 7 8. Doubling, adding and subtracting 1 and halving
    // bring that back to 6 7 8.
    row += Vec({1, 1, 1});
    row -= Vec({2, 2, 2});
    row *= 2.0;
    row += 1.0;
    row -= 1.0;
    row /= 2.0;
    ExpectNear(m, {1, 2, 3, 6, 7, 8}, 0, "row ops");
    // Both sides are temporaries, so the values must travel through them into m; copying only the
    // view would leave row 1 unchanged.
    m.ViewRow(1) = m.ViewRow(2);
    ExpectNear(m, {6, 7, 8, 6, 7, 8}, 0, "row = row");
    // Through a const reference ViewRow gives the read-only view, whose operators are separate
    // functions and so are checked separately.
    const Matrix& cm = m;
    ExpectNear(cm.ViewRow(1) * 2.0, {12, 14, 16}, 0, "SliceIterC*x");
    ExpectNear(cm.ViewRow(1) + 1.0, {7, 8, 9}, 0, "SliceIterC+x");
    ExpectNear(cm.ViewRow(1) - 1.0, {5, 6, 7}, 0, "SliceIterC-x");
    ExpectNear(cm.ViewRow(1) / 2.0, {3, 3.5, 4}, 0, "SliceIterC/x");
    ExpectNear(m.ViewRow(1) * 2.0, {12, 14, 16}, 0, "SliceIter*x");
    ExpectNear(m.ViewRow(1) + 1.0, {7, 8, 9}, 0, "SliceIter+x");
    ExpectNear(m.ViewRow(1) - 1.0, {5, 6, 7}, 0, "SliceIter-x");
    ExpectNear(m.ViewRow(1) / 2.0, {3, 3.5, 4}, 0, "SliceIter/x");
    // A view times a Vector is a dot product: 6*1 + 7*0 + 8*(-1) = -2. The lines below cover the
    // const view and the reversed operand order.
    EXPECT_EQ(m.ViewRow(1) * Vec({1, 0, -1}), -2.0);
    EXPECT_EQ(cm.ViewRow(1) * Vec({1, 1, 1}), 21.0);
    EXPECT_EQ(Vec({1, 1, 1}) * m.ViewRow(1), 21.0);
    EXPECT_EQ(Vec({0, 0, 1}) * cm.ViewRow(2), 8.0);
    // A column's elements do not lie next to each other in row-by-row storage, so the view has to
    // step over a whole row to collect 7 and 7.
    ExpectNear(Vector(m.ViewCol(2)), {7, 7}, 0, "column view");
    ExpectNear(Vector(m, 2), {6, 7, 8}, 0, "Vector(M, i)");
    // Row 3 does not exist, and the report shows the first element requested, x=3 and y=1.
    EXPECT_EQ(ReportOf<MatrixRangeError>([&] { Vector w(m, 3); }),
              std::string("\nMatrixError: ") + MatAt + "\nx=3  Rows=2  y=1  Cols=3\n");
    // Assignment and in-place operations raise MatrixError, but the dot products raise
    // VectorError. Dividing a view by zero throws in place as well, unlike Matrix, whose in-place
    // division yields infinity.
    CheckErrorTable({
        {"row = v", [&] { return ReportOf<MatrixError>([&] { m.ViewRow(1) = Vec({1, 2}); }); },
         "\nMatrixError: Matrix slice and Vector in assignment do not conform.\n"},
        {"row = col", [&] { return ReportOf<MatrixError>([&] { m.ViewRow(1) = m.ViewCol(1); }); },
         "\nMatrixError: Matrix slices in assignment do not conform.\n"},
        {"row += v", [&] { return ReportOf<MatrixError>([&] { m.ViewRow(1) += Vec({1, 2}); }); },
         "\nMatrixError: SliceIter& SliceIter::operator+=(const Vector& X) : Matrix row and Vector do not conform\n"},
        {"row -= v", [&] { return ReportOf<MatrixError>([&] { m.ViewRow(1) -= Vec({1, 2}); }); },
         "\nMatrixError: SliceIter& SliceIter::operator-=(const Vector& X) : Matrix row and Vector do not conform\n"},
        {"row /= 0", [&] { return ReportOf<MatrixError>([&] { m.ViewRow(1) /= 0.0; }); },
         "\nMatrixError: SliceIter::operator/=(const double a) : cannot devide a row or column by zero\n"},
        {"row / 0", [&] { return ReportOf<MatrixError>([&] { (void)(m.ViewRow(1) / 0.0); }); },
         "\nMatrixError: SliceIter::operator/(const double a) const : cannot devide a row or column by zero\n"},
        {"crow / 0", [&] { return ReportOf<MatrixError>([&] { (void)(cm.ViewRow(1) / 0.0); }); },
         "\nMatrixError: SliceIterC::operator/(const double a) const : cannot devide a row or column by zero\n"},
        {"row . v", [&] { return ReportOf<VectorError>([&] { (void)(m.ViewRow(1) * Vec({1, 2})); }); },
         "\nVectorError: Vector and Matrix slice in multiply do not conform.\n"},
        {"crow . v", [&] { return ReportOf<VectorError>([&] { (void)(cm.ViewRow(1) * Vec({1, 2})); }); },
         "\nVectorError: Vector and Matrix slice in multiply do not conform.\n"},
        {"v . row", [&] { return ReportOf<VectorError>([&] { (void)(Vec({1, 2}) * m.ViewRow(1)); }); },
         "\nVectorError: Vector and Matrix slice in multiply do not conform.\n"},
        {"view element", [&] { return ReportOf<MatrixError>([&] { (void)m.ViewRow(1)[3]; }); },
         "\nMatrixError: SliceIter: element outside the view\n"},
    });
}

// Each element is right-aligned in 14 characters and followed by a space. With six significant
// digits 1234567.8 becomes 1.23457e+06. A matrix ends with an extra blank line, a vector does not.
TEST(MleMatrix, Printing)
{
    std::ostringstream os;
    os << Matrix(2, 2, "1 -2.5 1234567.8 0");
    EXPECT_EQ(os.str(), "\nMatrix (2 by 2) :\n"
                        "             1           -2.5 \n"
                        "   1.23457e+06              0 \n\n");
    std::ostringstream ov;
    ov << Vec({0.5, 3});
    EXPECT_EQ(ov.str(), "\nVector (2 dimensional) :\n           0.5              3 \n");
}

// Covers the constructors, element-wise arithmetic, outer products and Insert of Vector, errors
// first.
TEST(MleVector, ConstructionAndArithmetic)
{
    // For v*X the vector must match the rows of X, so 2 against 3x2 fails. Insert accepts start
    // positions 1 to 4 on a vector of four, so 0 and 5 are refused. The short outer product has no
    // message of its own: the access to element 3 of a vector of two is what fails.
    CheckErrorTable({
        {"dim 0", [] { return ReportOf<RangeError>([] { Vector v(0); }); },
         "\nRangeError: Value 0, Bound 1 : Vector(size_t aDim), (aDim < 1)\n"},
        {"init dim 0", [] { return ReportOf<RangeError>([] { Vector v(0, 1.0); }); },
         "\nRangeError: Value 0, Bound 1 : Vector(size_t aDim, const double InitVal),(aDim < 1)\n"},
        {"valarray dim 0", [] { return ReportOf<RangeError>([] { Vector v(0, std::valarray<double>(2)); }); },
         "\nRangeError: Value 0, Bound 1 : Vector(size_t aDim, const std::valarray& av),(aDim < 1)\n"},
        {"valarray size", [] { return ReportOf<RangeError>([] { Vector v(3, std::valarray<double>(2)); }); },
         "\nRangeError: Value 3, Bound 2 : Vector(size_t aDim, const std::valarray& av),(aDim != av.size()\n"},
        {"string dim 0", [] { return ReportOf<RangeError>([] { Vector v(0, "1"); }); },
         "\nRangeError: Value 0, Bound 1 : Vector(size_t aDim, const char *InitStr),(aDim < 1)\n"},
        {"v*w", [] { return ReportOf<VectorError>([] { (void)(Vector(2) * Vector(3)); }); },
         "\nVectorError: Vectors in multiply do not conform.\n"},
        {"v*X", [] { return ReportOf<VectorError>([] { (void)(Vector(2) * Matrix(3, 2)); }); },
         "\nVectorError: Matrix X and Vector V in V*X do not conform \n"},
        {"v*S", [] { return ReportOf<VectorError>([] { (void)(Vector(2) * SMatrix(3)); }); },
         "\nVectorError: SMatrix X and Vector V in V*X do not conform \n"},
        {"v+=w", [] { return ReportOf<VectorError>([] { Vector v(2); v += Vector(3); }); },
         "\nVectorError: vectors in += do not conform \n"},
        {"v-=w", [] { return ReportOf<VectorError>([] { Vector v(2); v -= Vector(3); }); },
         "\nVectorError: vectors in -= do not conform \n"},
        {"v+w", [] { return ReportOf<VectorError>([] { (void)(Vector(2) + Vector(3)); }); },
         "\nVectorError: vectors in + do not conform \n"},
        {"v-w", [] { return ReportOf<VectorError>([] { (void)(Vector(2) - Vector(3)); }); },
         "\nVectorError: vectors in - do not conform \n"},
        {"v/0", [] { return ReportOf<VectorError>([] { (void)(Vector(2) / 0.0); }); },
         "\nVectorError: cannot devide Vector by 0\n"},
        {"Insert 0", [] { return ReportOf<VectorError>([] { Vector(4).Insert(Vector(3), 0); }); },
         "\nVectorError: Insert: start of subvector overruns *this\n"},
        {"Insert 5", [] { return ReportOf<VectorError>([] { Vector(4).Insert(Vector(3), 5); }); },
         "\nVectorError: Insert: start of subvector overruns *this\n"},
        {"OuterProduct short w", [] { return ReportOf<VectorRangeError>([] { Vector(3).OuterProduct(Vector(2)); }); },
         "\nVectorError: double& Vector::at(size_t x) : array range error\nx=3 Dim=2\n"},
    });
    const Vector v = Vec({1, -2, 3});
    const Vector w = Vec({0.5, 4, -1});
    // 1*0.5 + (-2)*4 + 3*(-1) = -10.5.
    EXPECT_EQ(v * w, -10.5);
    ExpectNear(v + w, {1.5, 2, 2}, 0, "v+w");
    ExpectNear(v - w, {0.5, -6, 4}, 0, "v-w");
    ExpectNear(-v, {-1, 2, -3}, 0, "-v");
    ExpectNear(2.0 * v - 1.0, {1, -5, 5}, 0, "2v-1");
    ExpectNear(v * 2.0 + 1.0, {3, -3, 7}, 0, "2v+1");
    ExpectNear(v / 2.0, {0.5, -1, 1.5}, 0, "v/2");
    // Adding and subtracting w restores v, times 4 over 2 gives 2 -4 6, and adding 1 then
    // subtracting 3 lowers each by 2, to 0 -6 4.
    Vector u = v;
    u += w;
    u -= w;
    u *= 4.0;
    u /= 2.0;
    u += 1.0;
    u -= 3.0;
    ExpectNear(u, {0, -6, 4}, 0, "in place");
    u = 7.0;
    ExpectNear(u, {7, 7, 7}, 0, "assign double");
    ExpectNear(exp(Vec({0})), {1}, 0, "exp");
    ExpectNear(log(Vec({1})), {0}, 0, "log");
    ExpectNear(v.apply([](double x) { return x * x; }), {1, 4, 9}, 0, "apply");
    Vector z = v;
    // As with Matrix, only operator/ refuses zero; the in-place form goes on and gives infinity.
    z /= 0.0;
    EXPECT_TRUE(std::isinf(z.at(1)));
    // Element (i,j) is v(i)*w(j), so row 2 is -2 times w: -1, -8, 2. The form without an argument
    // multiplies v by itself.
    ExpectNear(v.OuterProduct(w), {0.5, 4, -1, -1, -8, 2, 1.5, 12, -3}, 0, "outer");
    ExpectNear(Matrix(v.OuterProduct()), {1, -2, 3, -2, 4, -6, 3, -6, 9}, 0, "outer sym");
    Vector ins(4, 9.0);
    // Insert returns how many elements were copied. From position 3 of a vector of four only two
    // fit, so the third is dropped without an error, and a caller has to compare the result with
    // the length it passed.
    EXPECT_EQ(ins.Insert(Vec({1, 2, 3}), 3), 2u);
    ExpectNear(ins, {9, 9, 1, 2}, 0, "Insert");
    EXPECT_EQ(ins.Insert(Vec({5}), 1), 1u);
    ExpectNear(ins, {5, 9, 1, 2}, 0, "Insert 1");
}

// Tests Norm where squaring the elements directly would fail: 1e300 squared overflows to infinity
// and 1e-300 squared underflows to 0.
TEST(MleVector, NormAgainstDnrm2)
{
    struct Case {
        const char* what;
        std::vector<double> v;
        double expected;
    };
    // In the mixed case only 1e300 and -2e300 matter, giving sqrt(1 + 4) * 1e300. In small then
    // middle the tiny elements come first and must not disturb the 1.5 that follows.
    const std::vector<Case> cases = {
        {"(3,4)", {3, 4}, 5.0},
        {"zeros", {0, 0, 0}, 0.0},
        {"(1e-300,1e-300)", {1e-300, 1e-300}, 1.414213562373095e-300},
        {"(1e300,1e300,1e300)", {1e300, 1e300, 1e300}, 1.7320508075688774e+300},
        {"mixed", {0, 1e-300, 2e-300, 3, 1e300, -2e300}, 2.23606797749979e+300},
        {"subnormal", {1e-310, -3e-310, 5e-320}, 3.1622776601684e-310},
        {"small then middle", {1e-300, -3e-300, 1.5}, 1.5},
        {"plain", {-1.25, 2.5, 0, 7.75, -3}, 8.76783895837509},
    };
    // The tolerance scales with the expected value, about two units of double precision. For zeros
    // it is 0, and for the subnormal case the product underflows to 0, so both need an exact
    // match.
    for (const Case& c : cases)
        EXPECT_NEAR(Vec(c.v).Norm(), c.expected, 4e-16 * c.expected) << c.what;
}

} // namespace
