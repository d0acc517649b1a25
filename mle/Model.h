#pragma once
// The base of the library's maximum-likelihood models: a concrete model loads
// a block of data and gives the log-likelihood (and optionally its gradient
// and Hessian) of one observation; the base sums them over the data set into
// the negative log-likelihood Func, its gradient and Hessian, and supplies
// finite-difference derivatives for whatever the model does not.
#include <memory>
#include <string>

#include "mle/Matrix.h"
#include "mle/SMatrix.h"
#include "mle/Stats.h"
#include "mle/Vector.h"

namespace MLE {

class Driver;

class Model : public Ols {
public:
    Model(const std::string& baseName, const Vector& start, const std::string& weightName = "");
    ~Model() override;

    // 1..27: the operations a model may override.
    void ReadBuff(size_t rows) override = 0;
    virtual double ObsLogLike(const Vector& b, size_t obs) = 0;
    virtual bool IsAdmissible(const Vector&) { return true; }
    virtual void PrepareParms(const Vector&) {}
    virtual void PrepareObs(const Vector&, size_t) {}
    virtual void ReportParms(const Vector&) {}
    virtual void ReportCovariance(const SMatrix&, const Vector&) {}
    virtual void Restart() {}
    // Called before every pass over the data set, before its first observation.
    virtual void BeginPass() {}
    virtual void ObsGradient(const Vector& b, Vector& g, size_t obs);
    virtual void FdGrad(const Vector& b, Vector& g);
    virtual void Gradient(const Vector& b, Vector& g);
    virtual void CdGrad(const Vector& b, Vector& g);
    virtual void ObsCdGradient(const Vector& b, Vector& g, size_t obs);
    virtual void FuncCdGrad(const Vector& b, Vector& g);
    virtual void AddOuterProduct(const Vector& g, SMatrix& H, double w);
    virtual void HessBHHH(const Vector& b, SMatrix& H);
    virtual void ObsHessian(const Vector& b, SMatrix& H, size_t obs);
    virtual void FdHessFunc(const Vector& b, SMatrix& H);
    virtual void Hessian(const Vector& b, SMatrix& H);
    virtual void FdJacGrad(const Vector& b, Matrix& J, Vector& g);
    virtual void ObsFdJacobian(const Vector& b, Matrix& J, const Vector& g0, size_t obs);
    virtual void FdHessian(const Vector& b, Matrix& H);
    virtual void FdGradHessian(const Vector& b, Vector& g, Matrix& H);
    virtual void GradientHessian(const Vector& b, Vector& g, SMatrix& H);
    virtual void GradHessFdBHHH(const Vector& b, Vector& g, SMatrix& H);
    virtual void GradHessCdBHHH(const Vector& b, Vector& g, SMatrix& H);
    virtual void GradHessCdFd(const Vector& b, Vector& g, SMatrix& H);

    // The negative log-likelihood.
    double Func(const Vector& b);
    void HessWeighted(const Vector& b, SMatrix& H, SMatrix& store, size_t obs);
    void FdJacWeighted(const Vector& b, Matrix& J, const Vector& g0, Matrix& store, size_t obs);

    Vector GetParms() const;
    SMatrix GetCovariance() const;
    Driver& GetDriver() { return *D; }
    const Driver& GetDriver() const { return *D; }
    double GetCurrentValue() const { return CurrentValue; }
    void SetCurrentValue(double f) { CurrentValue = f; }
    size_t NParms() const;
    // Blocks read from the data file since construction.
    long BlocksRead() const { return Blocks; }

protected:
    double Weight(size_t j) const { return IsWeighted() ? Weights->at(j) : 1.0; }

    double CurrentValue = 0.0;
    std::unique_ptr<Driver> D;

private:
    // One pass over the valid observations; obs(j, w) adds the terms of observation j.
    template <class F>
    void Pass(const char* title, const char* missMessage, const Vector& b, bool prepare, F obs);
    // The gradient by obsGradient and the BHHH Hessian from the same terms.
    using ObsGradientFn = void (Model::*)(const Vector& b, Vector& g, size_t obs);
    void GradHessBHHH(const char* title, const char* missMessage, ObsGradientFn obsGradient, const Vector& b,
                      Vector& g, SMatrix& H);
    // The gradient by obsGradient and the Hessian by the observations' second
    // derivatives (weighted where the model is), negated.
    void GradHessObs(
        const char* title, const char* missMessage, ObsGradientFn obsGradient, const Vector& b, Vector& g, SMatrix& H);

    long Blocks = 0;
    // Work space of the finite differences (no allocation per observation).
    Vector Work, Work2, GPlus, GMinus, FI, JacPoint, HessF, HessSteps;
};

} // namespace MLE
