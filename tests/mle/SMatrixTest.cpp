// Packed symmetric matrix, triangular factor, Cholesky and secant algebra.
// Reference values: tools/verify/mle_algebra_reference.py (numpy, scipy).
#include <sstream>

#include "TestSupport.h"

using namespace MLE;
using namespace MLETest;

namespace {

// Checks the packed matrix classes against reference values and against identities such as L Lt =
// H. SMatrix keeps one triangle and serves both as a symmetric matrix and, read through
// LowerToMatrix, as a lower factor. Cholesky routines turn H into such a factor; the solves, the
// inverse and the factored secant update then work from it. The secant update also needs an
// RaMatrix, an upper triangle with one subdiagonal, to work in. H4 is the common 4 by 4 positive
// definite input, listed in full by rows; tests that change it do so on copies.
const std::vector<double> H4 = {6, 2, 1, -1, 2, 5, 2, 0.5, 1, 2, 4, 1, -1, 0.5, 1, 3};

// Lower triangle of an SMatrix as a full row-major list (zeros above).
std::vector<double> Lower(const SMatrix& L)
{
    const Matrix m = L.LowerToMatrix();
    return std::vector<double>(m.Data(), m.Data() + m.GetRows() * m.GetCols());
}

// Goes through the conversion to Matrix, which mirrors the stored triangle. Applied to a factor,
// it would show the factor's values above the diagonal too; Lower is the one for that.
std::vector<double> Full(const SMatrix& S)
{
    const Matrix m(S);
    return std::vector<double>(m.Data(), m.Data() + m.GetRows() * m.GetCols());
}

// L * Lt of a lower factor as a full row-major list.
std::vector<double> LLt(const SMatrix& L)
{
    const Matrix l = L.LowerToMatrix();
    const Matrix p = l * l.Transpose();
    return std::vector<double>(p.Data(), p.Data() + p.GetRows() * p.GetCols());
}

TEST(MleSMatrix, ConstructionAndShape)
{
    // The texts are compared in full, so wording and numbers are part of the check. For the
    // valarray case, order 3 needs 3 * 2 / 2 + 3 = 6 packed elements and 5 are given, hence Value
    // 6, Bound 5.
    CheckErrorTable({
        {"dim 0", [] { return ReportOf<RangeError>([] { SMatrix s(0); }); },
         "\nRangeError: Value 0, Bound 1 : SMatrix(size_t aDim), (aRows < 1)\n"},
        {"init dim 0", [] { return ReportOf<RangeError>([] { SMatrix s(0, 1.0); }); },
         "\nRangeError: Value 0, Bound 1 : SMatrix(size_t aDim), (aRows < 1)\n"},
        {"valarray dim 0", [] { return ReportOf<RangeError>([] { SMatrix s(0, std::valarray<double>(1)); }); },
         "\nRangeError: Value 0, Bound 1 : SMatrix(size_t aDim, const std::valarray& av),(aDim < 1)\n"},
        {"valarray 5 for 3", [] { return ReportOf<RangeError>([] { SMatrix s(3, std::valarray<double>(5)); }); },
         "\nRangeError: Value 6, Bound 5 : SMatrix(size_t aDim, const std::valarray& av),aDim*(aDim - 1)/2 + aDim "
         "!= v.size()\n"},
        {"not square", [] { return ReportOf<SMatrixError>([] { SMatrix s{Matrix(2, 3)}; }); },
         "\nSMatrixError: SMatrix(const Matrix& X) : Matrix X is not Square\n"},
        {"resize 0", [] { return ReportOf<RangeError>([] { SMatrix s(2); s.Resize(0); }); },
         "\nRangeError: Value 0, Bound 1 : SMatrix(size_t aDim), (aRows < 1)\n"},
        {"CopyUpperTri", [] { return ReportOf<SMatrixError>([] { SMatrix s(2); s.CopyUpperTri(Matrix(2, 3)); }); },
         "\nSMatrixError: CopyUpperTri: dimensions do not conform\n"},
    });
    // Deliberately not symmetric, so that the result shows which triangle was taken: 4, 7, 8 come
    // from below the diagonal, and 2, 3, 6 from above it.
    const Matrix X = Mat(3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9});
    ExpectNear(Matrix(SMatrix(X)), {1, 4, 7, 4, 5, 8, 7, 8, 9}, 0, "from lower");
    SMatrix u(3);
    u.CopyUpperTri(X);
    ExpectNear(Matrix(u), {1, 2, 3, 2, 5, 6, 3, 6, 9}, 0, "from upper");
    ExpectNear(u.LowerToMatrix(), {1, 0, 0, 2, 5, 0, 3, 6, 9}, 0, "LowerToMatrix");
    ExpectNear(u.UpperToMatrix(), {1, 2, 3, 0, 5, 6, 0, 0, 9}, 0, "UpperToMatrix");
    // Packed order: 1 is element (1,1), 2 is the shared off-diagonal element and 3 is (2,2).
    // Adding a scalar raises off-diagonal elements as well.
    SMatrix s(2, std::valarray<double>{1, 2, 3});
    ExpectNear(Matrix(s + 1.0), {2, 3, 3, 4}, 0, "S + 1");
    SMatrix g = s;
    // Growing keeps the elements at their row and column and fills the new ones with zero, so code
    // may enlarge a matrix without rebuilding it.
    g.Resize(3);
    ExpectNear(Matrix(g), {1, 2, 0, 2, 3, 0, 0, 0, 0}, 0, "grow keeps leading block");
    g.Resize(1);
    ExpectNear(Matrix(g), {1}, 0, "shrink keeps leading block");
    s.SetIdentity(2.5);
    ExpectNear(Matrix(s), {2.5, 0, 0, 2.5}, 0, "SetIdentity");
    // Assigning a scalar fills the whole matrix, unlike SetIdentity, which sets only the diagonal
    // and clears the rest.
    s = 1.5;
    s.Negate();
    ExpectNear(Matrix(s), {-1.5, -1.5, -1.5, -1.5}, 0, "Negate");
    SMatrix c(2, 4.0);
    ExpectNear(Matrix(c), {4, 4, 4, 4}, 0, "init value");
    // Copies are deep.
    SMatrix d = c;
    // (1,2) and (2,1) name one stored element. Storage shared between d and c would show as 0 in
    // c.at(2,1).
    d.at(1, 2) = 0;
    EXPECT_EQ(c.at(2, 1), 4.0);
}

TEST(MleSMatrix, Arithmetic)
{
    const SMatrix S = Sym(2, {1, 2, 2, 3});
    const SMatrix T = Sym(2, {0.5, -1, -1, 2});
    // A tolerance of 0 is right here, since the operands and results are exact in binary.
    ExpectNear(Matrix(S + T), {1.5, 1, 1, 5}, 0, "S+T");
    ExpectNear(Matrix(S - T), {0.5, 3, 3, 1}, 0, "S-T");
    ExpectNear(Matrix(-S), {-1, -2, -2, -3}, 0, "-S");
    ExpectNear(Matrix(2.0 * S - 1.0), {1, 3, 3, 5}, 0, "2S-1");
    ExpectNear(Matrix(S * 2.0 / 4.0), {0.5, 1, 1, 1.5}, 0, "S*2/4");
    // Each operation is undone by its opposite, so U must end as S; a scalar step that missed the
    // off-diagonal element in one direction only would show.
    SMatrix U = S;
    U += T;
    U -= T;
    U *= 2.0;
    U /= 2.0;
    U += 1.0;
    U -= 1.0;
    ExpectNear(Matrix(U), {1, 2, 2, 3}, 0, "in place");
    ExpectNear(Matrix(exp(Sym(1, {0}))), {1}, 0, "exp");
    ExpectNear(Matrix(log(Sym(1, {1}))), {0}, 0, "log");
    ExpectNear(Matrix(S.apply([](const double& x) { return -x; })), {-1, -2, -2, -3}, 0, "apply");
    // Uses the lower triangle as a factor, not as a symmetric matrix: rows (1, 0) and (2, 3) times
    // (1, 1) give 1 and 5. The symmetric product would give 3 and 5.
    ExpectNear(S.LowerTriProd(Vec({1, 1})), {1, 5}, 0, "LowerTriProd");
    CheckErrorTable({
        {"S*v", [&] { return ReportOf<SMatrixError>([&] { (void)(S * Vector(3)); }); },
         "\nSMatrixError: SMatrix X and Vector V in X*V do not conform \n"},
        {"S*T", [&] { return ReportOf<SMatrixError>([&] { (void)(S * SMatrix(3)); }); },
         "\nSMatrixError: SMatrices in multiply do not conform \n"},
        {"S*X", [&] { return ReportOf<SMatrixError>([&] { (void)(S * Matrix(3, 2)); }); },
         "\nSMatrixError: SMatrices in multiply do not conform \n"},
        {"S+=T", [&] { return ReportOf<SMatrixError>([&] { SMatrix a(S); a += SMatrix(3); }); },
         "\nSMatrixError: matrices in += do not conform \n"},
        {"S-=T", [&] { return ReportOf<SMatrixError>([&] { SMatrix a(S); a -= SMatrix(3); }); },
         "\nSMatrixError: matrices in -= do not conform \n"},
        {"S+T", [&] { return ReportOf<SMatrixError>([&] { (void)(S + SMatrix(3)); }); },
         "\nSMatrixError: matrices in + do not conform \n"},
        {"S-T", [&] { return ReportOf<SMatrixError>([&] { (void)(S - SMatrix(3)); }); },
         "\nSMatrixError: matrices in - do not conform \n"},
        {"S/0", [&] { return ReportOf<SMatrixError>([&] { (void)(S / 0.0); }); },
         "\nSMatrixError: cannot devide SMatrix by 0\n"},
        {"LowerTriProd", [&] { return ReportOf<MatrixError>([&] { (void)S.LowerTriProd(Vector(3)); }); },
         "\nMatrixError: LowerTriProd: SMatrix X and Vector V do not conform \n"},
    });
}

TEST(MleSMatrix, OuterProductUpdates)
{
    const Vector x = Vec({1, 2, 3});
    SMatrix s6(6);
    // Places xx' with its first element at row 4, column 2, so it covers rows 4 to 6 and columns 2
    // to 4. It touches the diagonal only at (4,4).
    s6.OProdUpdate(x, 1.0, 4, 2);
    const std::vector<double> full = Full(s6);
    for (size_t i = 1; i <= 6; ++i)
        for (size_t j = 1; j <= 6; ++j) {
            // Folds both halves onto the stored triangle, so the mirrored elements are checked as
            // well. For (3,6), r = 6 and c = 3, which gives x3 * x2 = 6.
            const size_t r = std::max(i, j), c = std::min(i, j);
            const double expected = (r >= 4 && c >= 2 && c <= 4) ? x.at(r - 3) * x.at(c - 1) : 0.0;
            EXPECT_EQ(full[(i - 1) * 6 + j - 1], expected) << i << "," << j;
        }
    SMatrix d(4);
    // A block that starts on the diagonal is itself symmetric, so it may be as wide as it is high;
    // only its lower half needs storing.
    d.OProdUpdate(x, 2.0, 2, 2);
    ExpectNear(Matrix(d), {0, 0, 0, 0, 0, 2, 4, 6, 0, 4, 8, 12, 0, 6, 12, 18}, 0, "diagonal block");
    SMatrix lead(2);
    // Without a position the update starts at (1,1) and uses as many elements of x as fit, two of
    // three here, and returns that number.
    EXPECT_EQ(lead.OProdUpdate(x, 2.0), 2u);
    ExpectNear(Matrix(lead), {2, 4, 4, 8}, 0, "leading block");
    // A vector shorter than the matrix changes only the leading elements: (1,1) goes from 2 to 3
    // and the rest stays.
    EXPECT_EQ(lead.OProdUpdate(Vec({1})), 1u);
    ExpectNear(Matrix(lead), {3, 4, 4, 8}, 0, "OProdUpdate(X)");
    lead.OProdDowndate(Vec({1, 1}));
    ExpectNear(Matrix(lead), {2, 3, 3, 7}, 0, "OProdDowndate");
    // Replaces instead of adding, but only within the block the vector spans: (1,1) becomes 2 * 2
    // = 4 and the others keep their values.
    lead.OProdSet(Vec({2}));
    ExpectNear(Matrix(lead), {4, 3, 3, 7}, 0, "OProdSet");
    SMatrix xy(5);
    // The weighted product of two different vectors: element (5,2) is 0.5 * 2 * 4 = 4. The block
    // has to lie wholly below the diagonal, as it is not symmetric.
    xy.OProdUpdate(Vec({1, 2}), Vec({3, 4}), 0.5, 4, 1);
    EXPECT_EQ(xy.at(4, 1), 1.5);
    EXPECT_EQ(xy.at(4, 2), 2.0);
    EXPECT_EQ(xy.at(5, 1), 3.0);
    EXPECT_EQ(xy.at(5, 2), 4.0);
    EXPECT_EQ(xy.at(4, 4), 0.0);
    SMatrix iv(3);
    // Row 2 of the stored triangle has two elements, so only 1 and 2 of the vector are used. The
    // second call shows that they are added, giving 2 and 4.
    iv.InsertVec(Vec({1, 2, 3, 4}), 2);
    iv.InsertVec(Vec({1, 2, 3, 4}), 2);
    ExpectNear(Matrix(iv), {0, 2, 0, 2, 4, 0, 0, 0, 0}, 0, "InsertVec adds");
    // Row 0 is accepted and does nothing, while a row past the last one is an error.
    iv.InsertVec(Vec({5}), 0);
    ExpectNear(Matrix(iv), {0, 2, 0, 2, 4, 0, 0, 0, 0}, 0, "InsertVec row 0");
    // With three elements from column 2, xx' reaches column 4, so off the diagonal it must start
    // at row 4 or lower. Row 3 would cross the axis, and from row 4 it needs order 6, so order 5
    // is too small.
    CheckErrorTable({
        {"XX' r=3", [&] { return ReportOf<SMatrixError>([&] { s6.OProdUpdate(x, 1.0, 3, 2); }); },
         "\nSMatrixError: OProdUpdate: XX' does not fit below the axis\n"},
        {"XX' order 5", [&] { return ReportOf<SMatrixError>([&] { SMatrix s(5); s.OProdUpdate(x, 1.0, 4, 2); }); },
         "\nSMatrixError: OProdUpdate: XX' is too large.\n"},
        {"XX' diagonal too large", [&] { return ReportOf<SMatrixError>([&] { SMatrix s(3); s.OProdUpdate(x, 1.0, 2, 2); }); },
         "\nSMatrixError: OProdUpdate: XX' is too large.\n"},
        {"XY' c>=r", [&] { return ReportOf<SMatrixError>([&] { xy.OProdUpdate(Vec({1}), Vec({1}), 1.0, 2, 2); }); },
         "\nSMatrixError: OProdUpdate: XY' must start below diagonal\n"},
        {"XY' axis", [&] { return ReportOf<SMatrixError>([&] { xy.OProdUpdate(Vec({1}), Vec({1, 2, 3}), 1.0, 3, 2); }); },
         "\nSMatrixError: OProdUpdate: XY' does not fit below the axis\n"},
        {"XY' large", [&] { return ReportOf<SMatrixError>([&] { xy.OProdUpdate(Vec({1, 2, 3}), Vec({1}), 1.0, 4, 1); }); },
         "\nSMatrixError: OProdUpdate: XY' is too large.\n"},
        {"InsertVec", [&] { return ReportOf<SMatrixError>([&] { iv.InsertVec(Vec({1}), 4); }); },
         "\nSMatrixError: InsertVec: row exeeds bounds of the SMatrix\n"},
    });
}

TEST(MleSMatrix, Printing)
{
    std::ostringstream os;
    os << Sym(2, {1, 2, 2, 3});
    EXPECT_EQ(os.str(), "\nSMatrix (2 by 2) :\n             1              2 \n             2              3 \n\n");
    std::ostringstream orr;
    // Filled with 1, the matrix still shows 0 at (3,1): an RaMatrix has elements only on and above
    // the first subdiagonal.
    RaMatrix r(3, 1.0);
    orr << r;
    EXPECT_EQ(orr.str(), "\nRaMatrix (3 by 3) :\n"
                         "             1              1              1 \n"
                         "             1              1              1 \n"
                         "             0              1              1 \n\n");
}

TEST(MleRaMatrix, CopyRotateAndQRUpdate)
{
    EXPECT_EQ(ReportOf<RangeError>([] { RaMatrix r(0); }),
              "\nRangeError: Value 0, Bound 1 : RaMatrix(size_t aDim), (aRows < 1)\n");
    EXPECT_EQ(ReportOf<RaMatrixError>([] { RaMatrix r(2); r.Copy(SMatrix(3)); }),
              "\nRaMatrixError: Copy(const SMatrix& X) : (Dim != X.GetDim())\n");
    EXPECT_EQ(ReportOf<RaMatrixError>([] {
                  RaMatrix r(2);
                  Vector u(3);
                  r.QRUpdate(u, Vector(2));
              }),
              "\nRaMatrixError: R, u, and v do not conform in QRUpdate.\n");
    // A factor made into its transpose and back is unchanged.
    SMatrix L = Sym(3, {2, 0.5, -1, 0.5, 3, 0.25, -1, 0.25, 1.5});
    // Construction transposes: the lower factor L becomes the upper triangle R, with R(1,3) =
    // L(3,1) and zeros on the subdiagonal. ToSMatrix turns it back.
    RaMatrix R(L);
    EXPECT_EQ(R.at(1, 3), L.at(3, 1));
    EXPECT_EQ(R.at(2, 1), 0.0);
    ExpectNear(Matrix(R.ToSMatrix()), Full(L), 0, "round trip");
    // Rotate(1, 0, 0): c = 0, s = -1 exchanges rows 1 and 2 with a sign change.
    RaMatrix P(2);
    P.at(1, 1) = 1;
    P.at(1, 2) = 2;
    P.at(2, 1) = 3;
    P.at(2, 2) = 4;
    // The exchange moves (3, 4) up and puts (1, 2) with reversed sign below. The sign keeps it a
    // true rotation, so R'R is unchanged.
    P.Rotate(1, 0, 0);
    EXPECT_EQ(P.at(1, 1), 3.0);
    EXPECT_EQ(P.at(1, 2), 4.0);
    EXPECT_EQ(P.at(2, 1), -1.0);
    EXPECT_EQ(P.at(2, 2), -2.0);
    // u = 0: only zero added to row 1.
    RaMatrix Z(L);
    Vector u0(3);
    Z.QRUpdate(u0, Vec({1, 2, 3}));
    ExpectNear(Matrix(Z.ToSMatrix()), Full(L), 0, "u = 0");
    // R = I, u = (1, 1), v = (1, 0): R+ t R+ = (I + uv')t (I + uv').
    SMatrix I2(2);
    I2.SetIdentity(1.0);
    // Here I + uv' has rows (2, 0) and (1, 1), and its transpose times itself is (5, 1; 1, 1).
    RaMatrix Ri(I2);
    Vector u1 = Vec({1, 1});
    Ri.QRUpdate(u1, Vec({1, 0}));
    EXPECT_EQ(Ri.at(2, 1), 0.0);
    // ToSMatrix transposes, so Lp is R+ t and the product Lp Lp t that LLt forms is R+ t R+.
    const SMatrix Lp = Ri.ToSMatrix();
    ExpectNear(Mat(2, 2, LLt(Lp)), {5, 1, 1, 1}, 1e-15, "identity update");
}

TEST(MleRaMatrix, QRUpdateAgainstScipy)
{
    // R upper triangular as the transpose of a lower factor.
    SMatrix Lt(3);
    const double R[3][3] = {{2, -1, 0.5}, {0, 3, 1}, {0, 0, 1.5}};
    for (size_t i = 1; i <= 3; ++i)
        for (size_t j = i; j <= 3; ++j)
            Lt.at(j, i) = R[i - 1][j - 1];
    // Constructed from the transpose, M holds R itself again.
    RaMatrix M(Lt);
    Vector u = Vec({0.5, -1, 2});
    M.QRUpdate(u, Vec({1, 0.25, -0.75}));
    // R + uv' has rows (2.5, -0.875, 0.125), (-1, 2.75, 1.75) and (2, 0.5, 0). Its first column
    // gives 6.25 + 1 + 4 = 11.25, the first expected element.
    const SMatrix Rp = M.ToSMatrix();
    // R+ t R+ equals (R + uv')t (R + uv').
    ExpectNear(Mat(3, 3, LLt(Rp)), {11.25, -3.9375, -1.4375, -3.9375, 8.578125, 4.703125, -1.4375, 4.703125, 3.078125}, 1e-14,
               "R+tR+");
    // scipy.linalg.qr_update(I, R, u, v) gives the same rows up to sign.
    const double expected[3][3] = {{3.3541019662496847, -1.1739356881873892, -0.42857969568746},
                                   {0.0, -2.6832815729997477, -1.5652475842498528},
                                   {0.0, 0.0, 0.6666666666666669}};
    for (size_t i = 1; i <= 3; ++i) {
        // An upper factor is fixed only up to the sign of each row, so a row is turned to match
        // the reference by its diagonal element before it is compared.
        const double sign = (M.at(i, i) < 0) == (expected[i - 1][i - 1] < 0) ? 1.0 : -1.0;
        for (size_t j = i; j <= 3; ++j)
            EXPECT_NEAR(sign * M.at(i, j), expected[i - 1][j - 1], 1e-14) << i << "," << j;
        if (i > 1) {
            // Must be exactly zero, not just small: R+ goes back into a triangular factor, which
            // has no place for an element below R's diagonal.
            EXPECT_EQ(M.at(i, i - 1), 0.0);
        }
    }
}

TEST(MleCholesky, ConformityErrors)
{
    SMatrix H(3), L2(2);
    Matrix M(3, 3), N(2, 3);
    RaMatrix R(3);
    const Vector v2(2), v3(3);
    // The same mismatch raises SMatrixError or MatrixError depending on the class called.
    // CholSolve reports under the name LSolve because it begins with that solve and leaves the
    // check to it.
    CheckErrorTable({
        {"ModelHess S", [&] { return ReportOf<SMatrixError>([&] { H.ModelHess(L2); }); },
         "\nSMatrixError: SMatrices H and L in ModelHess do not conform\n"},
        {"ModelHess M", [&] { return ReportOf<MatrixError>([&] { M.ModelHess(L2); }); },
         "\nMatrixError: Matrix H and SMatrix L in ModelHess don't conform\n"},
        {"ModelHess M not square", [&] { return ReportOf<MatrixError>([&] { N.ModelHess(L2); }); },
         "\nMatrixError: Matrix H and SMatrix L in ModelHess don't conform\n"},
        {"CholDecomp S", [&] { return ReportOf<SMatrixError>([&] { H.CholDecomp(L2, 0); }); },
         "\nSMatrixError: CholDecomp: SMatrices H and L do not conform\n"},
        {"CholDecomp M", [&] { return ReportOf<MatrixError>([&] { M.CholDecomp(L2, 0); }); },
         "\nMatrixError: Matrix H and SMatrix L in CholDecomp don't conform\n"},
        {"CholDecompPD", [&] { return ReportOf<SMatrixError>([&] { H.CholDecompPD(L2); }); },
         "\nSMatrixError: CholDecompPD: SMatrices H and L do not conform\n"},
        {"LSolve", [&] { return ReportOf<SMatrixError>([&] { H.LSolve(v2); }); },
         "\nSMatrixError: LSolve: SMatrix L and Vector b do not conform\n"},
        {"LTSolve", [&] { return ReportOf<SMatrixError>([&] { H.LTSolve(v2); }); },
         "\nSMatrixError: LTSolve: SMatrix L and Vector y do not conform\n"},
        {"CholSolve", [&] { return ReportOf<SMatrixError>([&] { H.CholSolve(v2); }); },
         "\nSMatrixError: LSolve: SMatrix L and Vector b do not conform\n"},
        {"InvertFac S", [&] { return ReportOf<SMatrixError>([&] { H.InvertFac(L2); }); },
         "\nSMatrixError: InvertFac: SMatrix L and LInverse do not conform\n"},
        {"InvertFac M", [&] { return ReportOf<SMatrixError>([&] { H.InvertFac(N); }); },
         "\nSMatrixError: InvertFac: SMatrix L and Matrix LInverse do not conform\n"},
        {"SqareL", [&] { return ReportOf<SMatrixError>([&] { H.SqareL(L2); }); },
         "\nSMatrixError: SqareL: SMatrix L and ArgH do not conform\n"},
        {"InvCholInPlace", [&] { return ReportOf<SMatrixError>([&] { Sym(2, {1, 2, 2, 1}).InvCholInPlace(); }); },
         "\nSMatrixError: InvCholInPlace: matrix not positive definite\n"},
        {"InvChol", [&] { return ReportOf<SMatrixError>([&] { (void)SMatrix(2).InvChol(); }); },
         "\nSMatrixError: InvCholInPlace: matrix not positive definite\n"},
        {"SecantFac", [&] { return ReportOf<SMatrixError>([&] { H.SecantFac(v3, v2, v3, v3, 0, R); }); },
         "\nSMatrixError: SecantFac: SMatrix L and Vectors s and y do not conform\n"},
        {"SecantFac work", [&] { return ReportOf<RaMatrixError>([&] {
             // L and the vectors conform, so the work matrix of order 2 is the only mismatch. y's
             // is 1, which keeps clear of the y's = 0 case that leaves the factor alone; the error
             // then comes from copying into the work matrix.
             RaMatrix R2(2);
             SMatrix L = Sym(3, {1, 0, 0, 0, 1, 0, 0, 0, 1});
             L.SecantFac(v3, Vec({1, 0, 0}), v3, Vec({1, 0, 0}), 0, R2);
         }); },
         "\nRaMatrixError: Copy(const SMatrix& X) : (Dim != X.GetDim())\n"},
        {"SecantUnFac", [&] { return ReportOf<SMatrixError>([&] { H.SecantUnFac(v3, v3, v2, v3, 0); }); },
         "\nSMatrixError: SecantUnFac: SMatrix L and Vectors s and y do not conform\n"},
    });
}

TEST(MleCholesky, FactorSolvesAndInverseAgainstScipy)
{
    const SMatrix H = Sym(4, H4);
    const Vector b = Vec({1, -2, 3, 0.5});
    // Worked for the first two rows: sqrt(6) = 2.449, 2 / 2.449 = 0.816, and sqrt(5 - 0.816^2) =
    // 2.082.
    const std::vector<double> Lref = {2.449489742783178,  0.0, 0.0, 0.0, 0.8164965809277261, 2.0816659994661326,
                                      0.0, 0.0, 0.4082482904638631, 0.8006407690254357, 1.786703022974913, 0.0,
                                      -0.4082482904638631, 0.4003203845127179, 0.4735839338005793,
                                      1.5648626715219747};
    SMatrix L(4);
    // An ASSERT, as all solves and inverses below start from this L.
    ASSERT_TRUE(H.CholDecompPD(L));
    ExpectNear(L.LowerToMatrix(), Lref, 1e-12, "CholDecompPD");
    SMatrix L2(4);
    // CholDecomp returns the largest amount it had to add to a pivot. For a positive definite H
    // that is exactly 0, and the factor equals the one from CholDecompPD.
    EXPECT_EQ(H.CholDecomp(L2, 0.0), 0.0);
    ExpectNear(L2.LowerToMatrix(), Lref, 1e-12, "CholDecomp");
    SMatrix L3(4);
    EXPECT_EQ(Matrix(H).CholDecomp(L3, 0.0), 0.0);
    ExpectNear(L3.LowerToMatrix(), Lref, 1e-12, "Matrix::CholDecomp");
    // Forward substitution, L y = b, begins with 1 / 2.449 = 0.408. LTSolve works back from the
    // last row, 0.5 / 1.565 = 0.320.
    ExpectNear(L.LSolve(b), {0.4082482904638631, -1.1208970766356101, 2.088074617211645, 0.08084161402696578}, 1e-12,
               "LSolve");
    ExpectNear(L.LTSolve(b), {0.7409169840966096, -1.63543720120458, 1.5943790960525923, 0.3195168554399112}, 1e-12,
               "LTSolve");
    // The result solves L Lt x = -b, not b: row 1 of H times it gives -1 where b has 1. With a
    // gradient as b, that is the Newton step, so callers must not negate it again.
    ExpectNear(L.CholSolve(b),
               {-0.3136531365313655, 0.9926199261992622, -1.154981549815498, -0.05166051660516625}, 1e-12,
               "CholSolve");
    const std::vector<double> Linv = {0.4082482904638631, 0.0, 0.0, 0.0, -0.1601281538050872, 0.4803844614152614,
                                      0.0, 0.0, -0.02152654244548088, -0.21526542445480878, 0.5596901035825028, 0.0,
                                      0.15398402671802952, -0.057744010019261084, -0.16938242938983242,
                                      0.6390337108798224};
    SMatrix Li(4);
    L.InvertFac(Li);
    ExpectNear(Li.LowerToMatrix(), Linv, 1e-12, "InvertFac");
    // Filled with 7 so that a write above the diagonal would show. InvertFac sets only the lower
    // triangle of a full matrix, and the caller must not count on zeros above it.
    Matrix Lm(4, 4, 7.0);
    L.InvertFac(Lm);
    for (size_t i = 1; i <= 4; ++i)
        for (size_t j = 1; j <= 4; ++j)
            EXPECT_NEAR(Lm.at(i, j), j <= i ? Linv[(i - 1) * 4 + j - 1] : 7.0, 1e-12) << "upper untouched";
    // SqareL forms Lt L, not L Lt: its first element is the sum of squares of L's first column, 6
    // + 0.667 + 0.167 + 0.167 = 7, where H has 6. Applied to the inverse factor, the same product
    // gives the inverse of H.
    const std::vector<double> LtL = {7.0, 1.8631032838127484, 0.5360786233308867, -0.6388525104595598,
                                     1.8631032838127484, 5.134615384615385, 1.6200925848127985, 0.6264464263732759,
                                     0.5360786233308867, 1.6200925848127985, 3.416589434661724, 0.7410938198370605,
                                     -0.6388525104595598, 0.6264464263732759, 0.7410938198370605, 2.4487951807228914};
    SMatrix sq(4);
    L.SqareL(sq);
    ExpectNear(Matrix(sq), LtL, 1e-12, "SqareL");
    SMatrix sqm(4);
    Matrix Lfull = L.LowerToMatrix();
    Lfull.at(1, 4) = 99.0; // above the diagonal: ignored
    Lfull.SqareL(sqm);
    ExpectNear(Matrix(sqm), LtL, 1e-12, "Matrix::SqareL");
    const std::vector<double> Hinv = {
        0.2164821648216482,   -0.08118081180811809, -0.03813038130381303, 0.0984009840098401,
        -0.08118081180811809, 0.2804428044280443,   -0.11070110701107011, -0.03690036900369003,
        -0.038130381303813035, -0.11070110701107011, 0.3419434194341943,  -0.1082410824108241,
        0.09840098400984008,  -0.03690036900369002, -0.1082410824108241,  0.4083640836408364};
    ExpectNear(Matrix(H.InvChol()), Hinv, 1e-12, "InvChol");
    // Works on a copy, because the inverse replaces the matrix it is called on; InvChol leaves its
    // matrix as it was.
    SMatrix Hc = H;
    Hc.InvCholInPlace();
    ExpectNear(Matrix(Hc), Hinv, 1e-12, "InvCholInPlace");
    // The determinant is 4 * 3 - 2 * 2 = 8, so the inverse is (3, -2; -2, 4) / 8.
    SMatrix small = Sym(2, {4, 2, 2, 3});
    small.InvCholInPlace();
    ExpectNear(Matrix(small), {0.375, -0.25, -0.25, 0.5}, 1e-15, "InvCholInPlace 2x2");
    SMatrix I3(3);
    I3.SetIdentity(1.0);
    ExpectNear(I3.CholSolve(Vec({1, -2, 3})), {-1, 2, -3}, 0, "CholSolve with I");
}

TEST(MleCholesky, EdgeCases)
{
    // CholDecompPD of an indefinite matrix reports false.
    SMatrix L(2);
    // After the first pivot 1, the second is 1 - 2 * 2 = -3. The failure comes back as a return
    // value, not as an exception, so callers have to test it.
    EXPECT_FALSE(Sym(2, {1, 2, 2, 1}).CholDecompPD(L));
    // CholDecomp with maxoffl 0 on the identity.
    SMatrix I(3);
    I.SetIdentity(1.0);
    SMatrix LI(3);
    EXPECT_EQ(I.CholDecomp(LI, 0.0), 0.0);
    ExpectNear(Matrix(LI), Full(I), 0, "chol(I)");
    // A zero pivot in a solve gives infinities, not an error.
    SMatrix Z(2);
    Z.at(2, 2) = 1;
    const Vector y = Z.LSolve(Vec({1, 1}));
    // Callers get no warning of a singular factor; 1 / 0 carries on as infinity under IEEE
    // arithmetic.
    EXPECT_TRUE(std::isinf(y.at(1)));
    // CholDecomp with maxoffl != 0 keeps minl2 = 1: a non-positive pivot is
    // raised to max(minl, 1) = 1 however small the matrix.
    SMatrix tiny = Sym(2, {-1e-20, 0, 0, 4});
    SMatrix Lt(2);
    const double maxadd = tiny.CholDecomp(Lt, 1e-10);
    EXPECT_EQ(Lt.at(1, 1), 1.0);
    EXPECT_EQ(Lt.at(2, 2), 2.0);
    EXPECT_NEAR(maxadd, 1.0, 1e-15);
    // With maxoffl 0 the floor is sqrteps * sqrt(max |diag|).
    SMatrix Lz(2);
    // The largest diagonal element is 4, so the floor is 1.49e-8 * 2 = 2.98e-8 and its square
    // 8.9e-16. The amount added is that square plus the 1e-20 needed to lift the pivot to zero.
    EXPECT_NEAR(tiny.CholDecomp(Lz, 0.0), std::pow(std::sqrt(2.220446049250313e-16) * 2, 2) + 1e-20, 1e-28);
    EXPECT_NEAR(Lz.at(1, 1), std::sqrt(2.220446049250313e-16) * 2, 1e-22);
    // A pivot above minljj^2 is taken as it is.
    SMatrix small = Sym(2, {1e-20, 0, 0, 1e-20});
    SMatrix Ls(2);
    EXPECT_EQ(small.CholDecomp(Ls, 1e-10), 0.0);
    EXPECT_NEAR(Ls.at(1, 1), 1e-10, 1e-25);
}

TEST(MleCholesky, ModelHess)
{
    // Well-conditioned H: unchanged, exact factor.
    SMatrix H = Sym(4, H4);
    SMatrix L(4);
    // Changes H in place where it must and leaves the factor of the final H in L. Callers who
    // still need the unraised matrix have to copy it first.
    H.ModelHess(L);
    ExpectNear(Matrix(H), H4, 0, "H unchanged");
    SMatrix Lref(4);
    ASSERT_TRUE(Sym(4, H4).CholDecompPD(Lref));
    ExpectNear(L.LowerToMatrix(), Lower(Lref), 1e-14, "exact factor");
    // Zero matrix: identity and identity.
    SMatrix Z(3), LZ(3);
    Z.ModelHess(LZ);
    ExpectNear(Matrix(Z), {1, 0, 0, 0, 1, 0, 0, 0, 1}, 0, "zero -> I");
    ExpectNear(Matrix(LZ), {1, 0, 0, 0, 1, 0, 0, 0, 1}, 0, "L = I");
    // Indefinite: diagonal raised, L Lt equals the new H, which is positive definite.
    struct Case {
        // h is the full matrix by rows and stays untouched, so it can be compared with the raised
        // diagonal afterwards.
        const char* what;
        size_t n;
        std::vector<double> h;
    };
    const std::vector<Case> cases = {
        {"(1,2;2,1)", 2, {1, 2, 2, 1}},
        {"negative definite", 2, {-3, 1, 1, -2}},
        {"mixed 3x3", 3, {2, -4, 1, -4, 1, 3, 1, 3, -5}},
        {"near singular", 3, {1, 1, 1, 1, 1, 1, 1, 1, 1 + 1e-12}},
    };
    for (const Case& c : cases) {
        SMatrix Hs = Sym(c.n, c.h);
        SMatrix Ls(c.n);
        Hs.ModelHess(Ls);
        // The full-matrix form has to give the same result as the packed one, both in the factor
        // and in the raised matrix.
        Matrix Hm = Mat(c.n, c.n, c.h);
        SMatrix Lm(c.n);
        Hm.ModelHess(Lm);
        const std::vector<double> raised = Full(Hs);
        ExpectNear(Matrix(Lm), Full(Ls), 1e-15, c.what);
        ExpectNear(Hm, raised, 1e-15, c.what);
        for (size_t i = 1; i <= c.n; ++i)
            for (size_t j = 1; j <= c.n; ++j) {
                // Only the diagonal may change; a changed off-diagonal element would mean a
                // different model, not a shifted one.
                if (i != j) {
                    EXPECT_EQ(Hs.at(i, j), c.h[(i - 1) * c.n + j - 1]) << c.what << " off-diagonal kept";
                } else {
                    EXPECT_GE(Hs.at(i, i), c.h[(i - 1) * c.n + i - 1]) << c.what << " diagonal raised";
                }
            }
        ExpectNear(Mat(c.n, c.n, LLt(Ls)), raised, 1e-12, c.what);
        // Independent proof that the raised matrix is positive definite: CholDecompPD adds nothing
        // to a pivot and would report false.
        SMatrix check(c.n);
        EXPECT_TRUE(Hs.CholDecompPD(check)) << c.what;
    }
    // (1,2;2,1): step 4 raises the diagonal by (2 - 1) + 2 sqrteps 2, then the
    // factor still needs more; the running off-diagonal sum gives the bound.
    SMatrix A = Sym(2, {1, 2, 2, 1});
    SMatrix LA(2);
    A.ModelHess(LA);
    EXPECT_GT(A.at(1, 1), 2.0);
    // One common shift is added to the whole diagonal, so equal elements stay equal.
    EXPECT_EQ(A.at(1, 1), A.at(2, 2));
}

TEST(MleCholesky, ModelHessRunningRowSum)
{
    // The first stage leaves a pivot that the factorisation must raise, so the
    // second stage runs; its off-diagonal sum runs on over the rows (row i's
    // bound uses rows 1..i). Worked through in
    // tools/verify/mle_modelhess_steps.py: total shift 8.200000143051149 (a
    // sum reset per row would give 6.000000178813934).
    const std::vector<double> h = {3, 2, -1, 2, 0, 3, -1, 3, -2};
    // Form 0 runs the packed version and form 1 the full one. Both must follow the same summation,
    // so both are held to the same shift.
    for (int form = 0; form < 2; ++form) {
        SMatrix L(3);
        std::vector<double> raised;
        if (form == 0) {
            SMatrix H = Sym(3, h);
            H.ModelHess(L);
            raised = Full(H);
        } else {
            Matrix H = Mat(3, 3, h);
            H.ModelHess(L);
            raised.assign(H.Data(), H.Data() + 9);
        }
        // i * 4 steps along the diagonal of a 3 by 3 list: elements 0, 4 and 8. The diagonal 3, 0,
        // -2 becomes about 11.2, 8.2 and 6.2.
        for (size_t i = 0; i < 3; ++i)
            EXPECT_NEAR(raised[i * 4] - h[i * 4], 8.200000143051149, 1e-9) << "form " << form;
        ExpectNear(Mat(3, 3, LLt(L)), raised, 1e-12, "LLt");
    }
}

TEST(MleCholesky, SecantUpdates)
{
    const SMatrix H = Sym(4, H4);
    const Vector xc = Vec({1, 1, 1, 1});
    const Vector s = Vec({0.1, -0.2, 0.05, 0.3});
    // The updates take points and gradients, not differences, and form s = xp - xc and y = gp - gc
    // themselves.
    const Vector xp = xc + s;
    const Vector gc = Vec({0.2, 0.1, 0.3, 0.4});
    const Vector y = Vec({0.7, -0.5, 0.4, 1.1});
    const Vector gp = gc + y;
    // The BFGS formula is H + yy' / y's - (Hs)(Hs)' / s'Hs. Here y's = 0.52, s'Hs = 0.34 and the
    // first element of Hs is -0.05, so element (1,1) is 6 + 0.49 / 0.52 - 0.0025 / 0.34 = 6.93495.
    const std::vector<double> bfgs = {
        6.9349547511312215, 1.2460407239819007, 1.5678733031674206, 0.5910633484162895,
        1.2460407239819007, 4.59106334841629,   1.9389140271493213, 0.6555429864253395,
        1.5678733031674206, 1.9389140271493213, 4.1900452488687785, 1.4049773755656112,
        0.5910633484162895, 0.6555429864253395, 1.4049773755656112, 3.6725113122171944};
    SMatrix Hu = H;
    Hu.SecantUnFac(xc, xp, gc, gp, 0);
    ExpectNear(Matrix(Hu), bfgs, 1e-12, "SecantUnFac");
    SMatrix L(4);
    ASSERT_TRUE(H.CholDecompPD(L));
    RaMatrix M(4);
    // Updates the factor instead of H, with M as work space. The product L Lt is compared, since
    // it must equal the matrix updated directly, whatever signs the factor's columns have.
    L.SecantFac(xc, xp, gc, gp, 0, M);
    ExpectNear(Mat(4, 4, LLt(L)), bfgs, 1e-12, "SecantFac");
    // SecantFac has overwritten L, so H is factored again for the cases below.
    ASSERT_TRUE(H.CholDecompPD(L));

    // y's = 0 with s, y non-zero: no change.
    const Vector yOrth = Vec({0.2, 0.1, 0, 0});
    // 0.1 * 0.2 - 0.2 * 0.1 = 0. The formula would divide by this product, so the update has to be
    // left out altogether.
    const Vector sOrth = Vec({0.1, -0.2, 0, 0});
    SMatrix L0 = L;
    L0.SecantFac(xc, xc + sOrth, gc, gc + yOrth, 0, M);
    ExpectNear(L0.LowerToMatrix(), Lower(L), 0, "y's = 0 factored");
    SMatrix H0 = H;
    H0.SecantUnFac(xc, xc + sOrth, gc, gc + yOrth, 0);
    ExpectNear(Matrix(H0), H4, 0, "y's = 0 unfactored");

    // y = H s with positive gradients: every component passes the skip test.
    const Vector yHs = H * s;
    // The gradients set the scale of the skip test: a component counts as noise when y - Hs is
    // small against the size of the gradient there.
    const Vector gpos = Vec({10, 10, 10, 10});
    SMatrix L1 = L;
    L1.SecantFac(xc, xp, gpos, gpos + yHs, 0, M);
    ExpectNear(L1.LowerToMatrix(), Lower(L), 0, "y = Hs skipped");
    SMatrix H1 = H;
    H1.SecantUnFac(xc, xp, gpos, gpos + yHs, 0);
    ExpectNear(Matrix(H1), H4, 0, "y = Hs skipped unfactored");
    // The same with every gradient component negative: the signed gmax makes
    // tol * gmax negative, so the update is made (and changes nothing to
    // rounding, since y = Hs already holds).
    const Vector gneg = Vec({-10, -10, -10, -10});
    SMatrix H2 = H;
    // Perturb y slightly so that a made update is visible.
    Vector yNear = yHs;
    // Against gradients of about 10, a change of 1e-9 is small enough to be skipped with method 0.
    // For method 4 the limit is near 2e-15, so the same change counts.
    yNear.at(1) += 1e-9;
    H2.SecantUnFac(xc, xp, gneg, gneg + yNear, 0);
    // Only inequality is asked, as the update moves H by no more than the tiny change in y calls
    // for.
    EXPECT_NE(Full(H2), H4);
    SMatrix H3 = H;
    H3.SecantUnFac(xc, xp, gpos, gpos + yNear, 0);
    ExpectNear(Matrix(H3), H4, 0, "tiny change skipped with positive gradients");
    // The factored form must make the same choice as the unfactored one, or the two would drift
    // apart over the iterations.
    SMatrix L2 = L;
    L2.SecantFac(xc, xp, gneg, gneg + yNear, 0, M);
    EXPECT_NE(Lower(L2), Lower(L));
    // Exact gradients (DerivMethod 4) use macheps: the 1e-9 change is made.
    SMatrix H4u = H;
    H4u.SecantUnFac(xc, xp, gpos, gpos + yNear, 4);
    EXPECT_NE(Full(H4u), H4);
}

} // namespace
