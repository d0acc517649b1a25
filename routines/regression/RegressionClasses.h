#pragma once
// Which routine class a page's choices start.
#include <string>

// The class of Regression I (row 23): with estimation method 1 (Markov chain
// Monte Carlo) by distribution, dispersion and spatial term; with any other
// method the maximum-likelihood class. Empty: none.
std::string SelectRegressionClass(int method, int distribution, int dispersion, int spatialTerm);
