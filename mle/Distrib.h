#pragma once
// Distributions and special functions evaluated per observation by the
// likelihood models. Failures throw DistribError.
namespace MLE {

double PdfNor(double x);
double ErrFunc(double x);
double ErrFuncC(double x);
double CdfNor(double x);
double CdfNorU(double x);
double PdfBiNor(double a, double b, double r);
double CdfBiNorU(double h, double k, double r);
double CdfBiNor(double a, double b, double r);
double PdfWeib(double x, double Scale, double Shape);
double CdfWeib(double x, double Scale, double Shape);
double SurvWeib(double x, double Scale, double Shape);
double PdfLogist(double x);
double CdfLogist(double x);
double CdfLogistU(double x);
double Poisson(int k, double mean);
double CdfPoisson(int k, double mean);
double LnGamma(double x);
double LnFact(int n);

} // namespace MLE
