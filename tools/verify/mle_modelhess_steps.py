#!/usr/bin/python3
"""The model Hessian's steps worked through in numpy, to pin the kept details
of the second stage (the off-diagonal sum that runs on over the rows).

Searches a small integer matrix on which the second stage runs and the running
sum gives another shift than a per-row sum; prints the matrix, maxadd and both
diagonal shifts. tests/mle keeps the running-sum shift.
"""
import numpy as np, itertools, random
eps=2.220446049250313e-16; se=np.sqrt(eps)
def chol(H,maxoffl):
    n=len(H); L=np.zeros((n,n)); minl=np.sqrt(se)*maxoffl; minl2=1.0
    if maxoffl==0: maxoffl=np.sqrt(max(abs(H[i][i]) for i in range(n))); minl2=se*maxoffl
    maxadd=0
    for j in range(n):
        L[j,j]=H[j][j]-sum(L[j,k]**2 for k in range(j)); m=0
        for i in range(j+1,n):
            L[i,j]=H[i][j]-sum(L[i,k]*L[j,k] for k in range(j)); m=max(m,abs(L[i,j]))
        m=max(m/maxoffl,minl)
        if L[j,j]>m*m: L[j,j]=np.sqrt(L[j,j])
        else:
            m=max(m,minl2); maxadd=max(maxadd,m*m-L[j,j]); L[j,j]=m
        for i in range(j+1,n): L[i,j]/=L[j,j]
    return L,maxadd
def mh(H,running=True):
    H=np.array(H,float); n=len(H)
    d=np.diag(H); maxd=d.max(); mind=d.min(); mp=max(0,maxd); mu=0
    if mind<=se*mp: mu=2*se*(mp-mind)-mind; maxd+=mu
    maxoff=max(abs(H[i,j]) for i in range(n) for j in range(n) if i!=j)
    if maxoff*(1+2*se)>maxd: mu+=(maxoff-maxd)+2*se*maxoff; maxd=maxoff*(1+2*se)
    if maxd==0: mu=1; maxd=1
    if mu>0: H+=mu*np.eye(n)
    L,maxadd=chol(H,np.sqrt(max(maxd,maxoff/n)))
    if maxadd>0:
        maxev=minev=H[0,0]; r=0
        for i in range(n):
            if not running: r=0
            r+=sum(abs(H[i,j]) for j in range(n) if j!=i)
            maxev=max(maxev,H[i,i]+r); minev=min(minev,H[i,i]-r)
        sdd=max(0,(maxev-minev)*se-minev); H+=min(maxadd,sdd)*np.eye(n); L,_=chol(H,0)
    return H,maxadd
random.seed(1)
for t in range(20000):
    h=[[0]*3 for _ in range(3)]
    for i in range(3):
        for j in range(i+1):
            h[i][j]=h[j][i]=random.choice([-2,-1,-0.5,0,0.5,1,2,3])
    H1,ma=mh(h,True); H2,_=mh(h,False)
    if ma>0 and abs(H1[0,0]-H2[0,0])>1e-9:
        print(h, ma, H1[0,0]-h[0][0], H2[0,0]-h[0][0]); break
